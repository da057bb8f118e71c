#pragma once
// The flat pieces the shell's panels are made of, in the 1024 x 768 virtual screen with
// y down: a dark panel with a frame, a button's box (lit under the pointer or when
// chosen), and a pointer's line from a note to a ring round what it points at.
namespace render {

void drawPanel(int x0, int y0, int x1, int y1);
void drawButtonBox(int x, int y, int w, int h, bool lit);
// A line from (fromX, fromY) to (atX, atY) and a ring round the latter.
void drawPointerMark(int fromX, int fromY, int atX, int atY);

}  // namespace render

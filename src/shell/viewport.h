#pragma once
// The window's client size as the game uses it: the viewport, the space mouse positions
// are scaled by, full screen and back.
namespace shell {

struct Game;

// The window has a new client size: viewport and mouse mapping follow it.
void clientResized(Game& game, int width, int height);
// Alt+Enter: full screen at the options' size, or a window of that size.
void toggleFullscreen(Game& game);
// The size mouse positions are scaled by into the 1024 x 768 virtual screen: the
// window's client size (the options' size in full screen), or the options' size while
// the window has none.
void mouseSpace(const Game& game, int& width, int& height);

}  // namespace shell

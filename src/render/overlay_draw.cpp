/*
 * Draws the shell's flat panel pieces in immediate-mode GL through FlatCanvas. FlatBlend is a
 * scope guard. Its constructor pushes the enable, colour-buffer and current-colour state, turns
 * off texturing and lighting and turns on alpha blending; its destructor pops that state. So
 * drawPanel and drawButtonBox leave GL as they found it. drawPointerMark saves and restores its
 * own state, including the line width, and draws opaque lines without blending.
 */
#include "render/overlay_draw.h"

#include <GL/gl.h>

#include "render/flat_canvas.h"

namespace render {
namespace {

// Untextured, unlit, alpha-blended shapes; the GL state it changes is put back at the end.
struct FlatBlend {
  FlatBlend() {
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  ~FlatBlend() { glPopAttrib(); }
  FlatBlend(const FlatBlend&) = delete;
  FlatBlend& operator=(const FlatBlend&) = delete;
};

// A diamond whose corners lie 16 virtual pixels from the point: at (100, 200) they are (84, 200),
// (100, 184), (116, 200) and (100, 216).
void ring(const FlatCanvas& canvas, float px, float py) {
  canvas.lineLoop({{px - 16, py}, {px, py - 16}, {px + 16, py}, {px, py + 16}});
}

}  // namespace

void drawPanel(int x0, int y0, int x1, int y1) {
  // The guard is declared before the canvas, so the canvas is destroyed first and the pushed state
  // is popped last.
  const FlatBlend blend;
  FlatCanvas canvas;
  // The fill is 86% opaque, so what lies behind the panel still shows faintly.
  glColor4f(0.02f, 0.03f, 0.06f, 0.86f);
  canvas.quad(float(x0), float(y0), float(x1), float(y1));
  glColor4f(0.85f, 0.65f, 0.2f, 1.0f);
  canvas.lineLoop({{float(x0), float(y0)}, {float(x1), float(y0)}, {float(x1), float(y1)}, {float(x0), float(y1)}});
  // The second frame is inset 3 pixels on every side, giving a double border.
  canvas.lineLoop({{float(x0 + 3), float(y0 + 3)}, {float(x1 - 3), float(y0 + 3)}, {float(x1 - 3), float(y1 - 3)},
                   {float(x0 + 3), float(y1 - 3)}});
}

void drawButtonBox(int x, int y, int w, int h, bool lit) {
  const FlatBlend blend;
  FlatCanvas canvas;
  if (lit) glColor4f(0.55f, 0.38f, 0.08f, 0.95f);
  else glColor4f(0.15f, 0.17f, 0.22f, 0.95f);
  canvas.quad(float(x), float(y), float(x + w), float(y + h));
  glColor4f(0.85f, 0.65f, 0.2f, 1.0f);
  canvas.lineLoop({{float(x), float(y)}, {float(x + w), float(y)}, {float(x + w), float(y + h)}, {float(x), float(y + h)}});
}

void drawPointerMark(int fromX, int fromY, int atX, int atY) {
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glLineWidth(3.0f);
  {
    FlatCanvas canvas;
    glColor4f(1.0f, 0.85f, 0.2f, 1.0f);
    canvas.lines({{float(fromX), float(fromY)}, {float(atX), float(atY)}});
    ring(canvas, float(atX), float(atY));
  }
  glPopAttrib();
}

}  // namespace render

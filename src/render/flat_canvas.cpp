#include "render/flat_canvas.h"

#include <GL/gl.h>

namespace render {
namespace {

void shape(GLenum mode, std::initializer_list<FlatPoint> points) {
  glBegin(mode);
  for (const FlatPoint& p : points) glVertex2f(p.x, p.y);
  glEnd();
}

}  // namespace

FlatCanvas::FlatCanvas() {
  glLoadIdentity();
  glShadeModel(GL_SMOOTH);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
}

FlatCanvas::~FlatCanvas() {
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glDisable(GL_BLEND);
}

void FlatCanvas::grey(float level) const { glColor3f(level, level, level); }
void FlatCanvas::lineLoop(std::initializer_list<FlatPoint> points) const { shape(GL_LINE_LOOP, points); }
void FlatCanvas::lineStrip(std::initializer_list<FlatPoint> points) const { shape(GL_LINE_STRIP, points); }
void FlatCanvas::lines(std::initializer_list<FlatPoint> points) const { shape(GL_LINES, points); }

void FlatCanvas::quad(float x0, float y0, float x1, float y1) const {
  shape(GL_QUADS, {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
}

}  // namespace render

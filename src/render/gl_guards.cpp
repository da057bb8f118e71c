/*
 * Constructors push a matrix and destructors pop it; FlatProjection selects the projection matrix
 * around its push and pop and leaves modelview selected both times.
 */
#include "render/gl_guards.h"

#include <GL/gl.h>

namespace render {

MatrixGuard::MatrixGuard() { glPushMatrix(); }
MatrixGuard::~MatrixGuard() { glPopMatrix(); }

FlatProjection::FlatProjection(YAxis y, double zNear, double zFar) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Up puts y 0 at the bottom edge; Down swaps bottom and top.
  if (y == YAxis::Up)
    glOrtho(0, 1024, 0, 768, zNear, zFar);
  else
    glOrtho(0, 1024, 768, 0, zNear, zFar);
  glMatrixMode(GL_MODELVIEW);
}

FlatProjection::~FlatProjection() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace render

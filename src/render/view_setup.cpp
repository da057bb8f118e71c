/*
 * Sets the fixed-function GL state and the perspective lens, and projects world points onto the
 * 1024 x 768 virtual screen. setViewport and ScreenProjection both go through multiplyPerspective
 * with the drawing near plane, so placed points match drawn ones. ScreenProjection reads the
 * viewport and builds both matrices once, restoring the GL matrix stacks. point then works from
 * those copies alone.
 */
#include "render/view_setup.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "render/camera.h"

namespace render {

void multiplyPerspective(int width, int height, double nearPlane) {
  // The aspect is width over height: 1024 x 768 gives 1.333.
  gluPerspective(kFieldOfViewDegrees, double(width) / double(height > 0 ? height : 1), nearPlane, kFarPlane);
}

void setViewport(int width, int height) {
  // A zero height would divide by zero in the aspect.
  if (height == 0) height = 1;
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  multiplyPerspective(width, height, kDrawNearPlane);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void setUpGlState(int width, int height) {
  glShadeModel(GL_SMOOTH);
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glClearStencil(0);
  // LEQUAL lets a later pass at the same depth draw over an earlier one.
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const GLfloat ambient[] = {0.5f, 0.5f, 0.5f, 1.0f};
  const GLfloat diffuse[] = {1.0f, 1.0f, 1.0f, 1.0f};
  const GLfloat position[] = {20.0f, 300.0f, 20.0f, 1.0f};
  glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT1, GL_POSITION, position);
  glEnable(GL_LIGHT0);
  const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT, white);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
  glMaterialfv(GL_FRONT, GL_SPECULAR, white);
  glEnable(GL_LIGHTING);
  // With colour material on, glColor sets the front ambient and diffuse colours (GL's default
  // mode), overriding the white material for those two.
  glEnable(GL_COLOR_MATERIAL);
  glCullFace(GL_BACK);
  glEnable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  setViewport(width, height);
}

void enableTexturing() { glEnable(GL_TEXTURE_2D); }

ScreenProjection::ScreenProjection(const gameplay::OrbitCamera& camera) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  for (int i = 0; i < 4; ++i) viewport_[i] = viewport[i];
  glMatrixMode(GL_MODELVIEW);
  // The view is loaded on a pushed matrix and then popped, so the caller's model-view matrix
  // stays.
  glPushMatrix();
  loadView(camera);
  glGetDoublev(GL_MODELVIEW_MATRIX, model_);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  // The projection is built from identity with the drawing near plane, whatever projection is
  // current, such as during a pick pass.
  glLoadIdentity();
  multiplyPerspective(viewport_[2], viewport_[3] > 0 ? viewport_[3] : 1, kDrawNearPlane);
  glGetDoublev(GL_PROJECTION_MATRIX, projection_);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

std::optional<std::pair<int, int>> ScreenProjection::point(float wx, float wy, float wz) const {
  const int h = viewport_[3] > 0 ? viewport_[3] : 1;
  GLdouble sx = 0, sy = 0, sz = 0;
  // A window depth outside 0 to 1 means the point lies nearer than the near plane or beyond the
  // far one.
  if (gluProject(wx, wy, wz, model_, projection_, viewport_, &sx, &sy, &sz) != GL_TRUE || sz < 0 || sz > 1)
    return std::nullopt;
  const int vx = int((sx - viewport_[0]) / (viewport_[2] > 0 ? viewport_[2] : 1) * 1024.0);
  // Window y grows upwards and virtual-screen y downwards: in an 800 x 600 viewport, (400, 150)
  // maps to (512, 576).
  const int vy = int(768.0 - (sy - viewport_[1]) / h * 768.0);
  if (vx < 0 || vx > 1024 || vy < 0 || vy > 768) return std::nullopt;
  return std::make_pair(vx, vy);
}

std::optional<std::pair<int, int>> virtualScreenPoint(const gameplay::OrbitCamera& camera, float wx, float wy,
                                                      float wz) {
  // Each call builds a fresh projection; many points of one pose can share one ScreenProjection
  // instead.
  return ScreenProjection(camera).point(wx, wy, wz);
}

}  // namespace render

#include "render/view_setup.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "render/camera.h"

namespace render {

void multiplyPerspective(int width, int height, double nearPlane) {
  gluPerspective(kFieldOfViewDegrees, double(width) / double(height > 0 ? height : 1), nearPlane, kFarPlane);
}

void setViewport(int width, int height) {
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
  glEnable(GL_COLOR_MATERIAL);
  glCullFace(GL_BACK);
  glEnable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  setViewport(width, height);
}

void enableTexturing() { glEnable(GL_TEXTURE_2D); }

std::optional<std::pair<int, int>> virtualScreenPoint(const gameplay::OrbitCamera& camera, float wx, float wy,
                                                      float wz) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLdouble model[16], projection[16];
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  loadView(camera);
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  const int h = viewport[3] > 0 ? viewport[3] : 1;
  multiplyPerspective(viewport[2], h, kDrawNearPlane);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  GLdouble sx = 0, sy = 0, sz = 0;
  if (gluProject(wx, wy, wz, model, projection, viewport, &sx, &sy, &sz) != GL_TRUE || sz < 0 || sz > 1)
    return std::nullopt;
  const int vx = int((sx - viewport[0]) / (viewport[2] > 0 ? viewport[2] : 1) * 1024.0);
  const int vy = int(768.0 - (sy - viewport[1]) / h * 768.0);
  if (vx < 0 || vx > 1024 || vy < 0 || vy > 768) return std::nullopt;
  return std::make_pair(vx, vy);
}

}  // namespace render

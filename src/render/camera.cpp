#include "render/camera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

namespace render {

std::array<float, 3> eyePosition(const Camera& camera) {
  const float d = camera.distance;
  const float a = camera.angle * 0.017453292f;
  return {d * std::cos(a) + 18.0f, ((30.0f - d) * 0.01f + 1.5f) * camera.heightFactor + 20.0f,
          d * std::sin(a) + 18.0f};
}

void loadView(const Camera& camera) {
  const std::array<float, 3> eye = eyePosition(camera);
  glLoadIdentity();
  gluLookAt(eye[0], eye[1], eye[2], 18, 0, 18, 0, 1, 0);
}

std::array<float, 3> applyCamera(const Camera& camera) {
  loadView(camera);
  const std::array<float, 3> eye = eyePosition(camera);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const GLfloat ambient[] = {0.5f, 0.5f, 0.5f, 1.0f};
  const GLfloat diffuse[] = {0.5f, 0.5f, 0.5f, 1.0f};
  const GLfloat position[] = {18.0f, 27.0f, 18.0f, 1.0f};
  const GLfloat spot[] = {0.0f, -1.0f, 0.1f};
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, spot);
  glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 50.0f);
  return eye;
}

}  // namespace render

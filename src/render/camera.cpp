#include "render/camera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace render {

float overviewHeight(float aspect) {
  // Half the height and half the width of the view at the ground, with room for the
  // HUD's bars; 45 degrees of view upright.
  constexpr float kTanHalfView = 0.41421356f;
  const float halfHeight = std::max(kOverviewHalfDepth, kOverviewHalfWidth / (aspect > 0.1f ? aspect : 0.1f));
  return halfHeight * 1.12f / kTanHalfView;
}

std::array<float, 3> overviewCentre(const Camera& camera) {
  return {18.0f + camera.panX, 0.0f, kOverviewCentreZ + camera.panZ};
}

std::array<float, 3> eyePosition(const Camera& camera, float aspect) {
  if (camera.overview) {
    const std::array<float, 3> c = overviewCentre(camera);
    return {c[0], overviewHeight(aspect), c[2]};
  }
  const float d = camera.distance;
  const float a = camera.angle * 0.017453292f;
  return {d * std::cos(a) + 18.0f + camera.panX, ((30.0f - d) * 0.01f + 1.5f) * camera.heightFactor + 20.0f,
          d * std::sin(a) + 18.0f + camera.panZ};
}

void loadView(const Camera& camera) {
  GLint viewport[4] = {0, 0, 4, 3};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const float aspect = viewport[3] > 0 ? float(viewport[2]) / float(viewport[3]) : 4.0f / 3.0f;
  const std::array<float, 3> eye = eyePosition(camera, aspect);
  glLoadIdentity();
  if (camera.overview) {
    // Straight down, x to the right and y (the map's rows) down the screen, as the
    // editor shows the map: the jail comes out at the bottom.
    gluLookAt(eye[0], eye[1], eye[2], eye[0], 0, eye[2], 0, 0, -1);
    return;
  }
  gluLookAt(eye[0], eye[1], eye[2], 18 + camera.panX, 0, 18 + camera.panZ, 0, 1, 0);
}

std::array<float, 3> applyCamera(const Camera& camera) {
  loadView(camera);
  GLint viewport[4] = {0, 0, 4, 3};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const std::array<float, 3> eye = eyePosition(camera, viewport[3] > 0 ? float(viewport[2]) / float(viewport[3]) : 1.0f);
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

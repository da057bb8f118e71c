#include "render/picking.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "render/gl_guards.h"

namespace render {

namespace {

constexpr int kSelectWords = 512;

void drawPickTargets(const levelfiles::MapData& map) {
  MatrixGuard all;
  glTranslatef(0.0f, -2.2f, 0.0f);
  for (int x = 0; x < levelfiles::kGridSize; ++x) {
    for (int y = 0; y < levelfiles::kGridSize; ++y) {
      if (map.at(x, y).arrow == 0) continue;
      glLoadName(GLuint(100 * x + y));
      MatrixGuard one;
      glTranslatef(1.5f * x, 0.0f, 1.5f * y);
      glBegin(GL_QUADS);
      glVertex3f(-1, 1, -1);
      glVertex3f(-1, 1, 1);
      glVertex3f(1, 1, 1);
      glVertex3f(1, 1, -1);
      glEnd();
    }
  }
}

}  // namespace

std::optional<uint32_t> nearestHitName(const uint32_t* buffer, int bufferWords, int hits) {
  if (hits <= 0) return std::nullopt;
  std::optional<uint32_t> name;
  uint32_t best = 0;
  int at = 0;
  for (int h = 0; h < hits; ++h) {
    if (at + 3 > bufferWords) break;
    const uint32_t names = buffer[at];
    const uint32_t minDepth = buffer[at + 1];
    if (names > uint32_t(bufferWords - at - 3)) break;
    if (names > 0 && (!name || minDepth < best)) {
      best = minDepth;
      name = buffer[at + 3 + int(names) - 1];
    }
    at += 3 + int(names);
  }
  return name;
}

std::optional<PickedCell> pickArrowCell(const levelfiles::MapData& map, const Camera& camera,
                                        int mouseX, int mouseY) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLuint buffer[kSelectWords] = {};
  glSelectBuffer(kSelectWords, buffer);
  glRenderMode(GL_SELECT);
  glInitNames();
  glPushName(0);

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluPickMatrix(mouseX, viewport[3] - mouseY, 1, 1, viewport);
  const int h = viewport[3] - viewport[1];
  gluPerspective(45.0, double(viewport[2] - viewport[0]) / double(h > 0 ? h : 1), 0.1, 300.0);

  glMatrixMode(GL_MODELVIEW);
  {
    MatrixGuard view;
    applyCamera(camera);
    drawPickTargets(map);
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);

  const GLint hits = glRenderMode(GL_RENDER);
  const std::optional<uint32_t> name = nearestHitName(buffer, kSelectWords, hits);
  if (!name) return std::nullopt;
  for (int x = 0; x < levelfiles::kGridSize; ++x)
    for (int y = 0; y < levelfiles::kGridSize; ++y)
      if (uint32_t(100 * x + y) == *name) return PickedCell{x, y};
  return std::nullopt;
}

}  // namespace render

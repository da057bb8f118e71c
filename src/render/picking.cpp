/*
 * Finds the arrow cell under the mouse in one of two ways: drawing one square per arrow cell in GL
 * selection mode and reading the hit records back, or computing those records on the CPU by taking
 * each square into clip space, clipping it to the pick region's volume and applying the current
 * face culling. Both paths walk the grid with x outer and y inner, and both keep the first record
 * with the strictly least depth.
 */
#include "render/picking.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "render/gl_guards.h"
#include "render/mesh.h"
#include "render/view_setup.h"

namespace render {

namespace {

// With one name per record each hit takes 4 words, so 512 words hold 128 hits; targetRecords
// refuses more than that.
constexpr int kSelectWords = 512;
constexpr int kWordsPerRecord = 4;  // name count (1), minimum depth, maximum depth, name
// Where the targets lie: drawn at height 1 over the grid lowered by 2.2.
constexpr float kTargetsDrop = -2.2f;
// Cells lie 1.5 apart while each square spans 2, so neighbouring squares overlap by 0.5 and the
// nearer one is chosen.
constexpr float kCellStep = 1.5f;

// The pick region's projection, as selection mode is given it.
void loadPickProjection(int mouseX, int mouseY, GLint viewport[4]) {
  glLoadIdentity();
  // Window y runs from the top and GL's from the bottom: in a 768-high viewport a mouse at y 0
  // picks row 768.
  gluPickMatrix(mouseX, viewport[3] - mouseY, 1, 1, viewport);
  multiplyPerspective(viewport[2] - viewport[0], viewport[3] - viewport[1], kPickNearPlane);
}

using ClipPoint = std::array<double, 4>;

// The part of a convex polygon (clip coordinates) inside the view volume.
std::vector<ClipPoint> insideVolume(std::vector<ClipPoint> polygon) {
  // One pass per plane keeps w + c >= 0 for even planes and w - c >= 0 for odd ones, with c being
  // x, y and z in turn; an empty polygon ends the loop early.
  for (int plane = 0; plane < 6 && !polygon.empty(); ++plane) {
    const int axis = plane / 2;
    const double sign = plane % 2 == 0 ? 1.0 : -1.0;
    const auto distance = [&](const ClipPoint& p) { return p[3] + sign * p[std::size_t(axis)]; };
    std::vector<ClipPoint> kept;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const ClipPoint& a = polygon[i];
      const ClipPoint& b = polygon[(i + 1) % polygon.size()];
      const double da = distance(a), db = distance(b);
      if (da >= 0) kept.push_back(a);
      if ((da >= 0) != (db >= 0)) {
        // An edge crossing the plane adds its crossing point: with da 2 and db -1, t is 2/3, two
        // thirds of the way from a to b.
        const double t = da / (da - db);
        ClipPoint p;
        for (std::size_t k = 0; k < 4; ++k) p[k] = a[k] + t * (b[k] - a[k]);
        kept.push_back(p);
      }
    }
    polygon = std::move(kept);
  }
  return polygon;
}

ClipPoint transform(const GLfloat m[16], const std::array<double, 3>& v) {
  ClipPoint out{};
  for (std::size_t r = 0; r < 4; ++r)
    out[r] = double(m[r]) * v[0] + double(m[4 + r]) * v[1] + double(m[8 + r]) * v[2] + double(m[12 + r]);
  return out;
}

void drawPickTargets(const levelfiles::MapData& map) {
  MatrixGuard all;
  glTranslatef(0.0f, kTargetsDrop, 0.0f);
  for (int x = 0; x < levelfiles::kGridSize; ++x) {
    for (int y = 0; y < levelfiles::kGridSize; ++y) {
      if (map.at(x, y).arrow == 0) continue;
      // A cell's name is 100 * x + y, so cell (3, 7) is 307; pickArrowCellBySelection turns it
      // back into a cell by searching the grid.
      glLoadName(GLuint(100 * x + y));
      MatrixGuard one;
      glTranslatef(kCellStep * x, 0.0f, kCellStep * y);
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
    // A record's three header words must fit, and then its names, or the walk stops with what it
    // has found so far.
    if (at + 3 > bufferWords) break;
    const uint32_t names = buffer[at];
    const uint32_t minDepth = buffer[at + 1];
    if (names > uint32_t(bufferWords - at - 3)) break;
    // Strict less-than keeps the earlier record on equal depth; records without names are skipped.
    if (names > 0 && (!name || minDepth < best)) {
      best = minDepth;
      // The last name is the top of the name stack; records {1, 500, 900, 307} and {1, 200, 300,
      // 412} give 412.
      name = buffer[at + 3 + int(names) - 1];
    }
    at += 3 + int(names);
  }
  return name;
}

std::optional<PickedCell> pickArrowCell(const levelfiles::MapData& map, const Camera& camera,
                                        int mouseX, int mouseY) {
  if (softwareRasteriser()) return nearestRecord(targetRecords(map, camera, mouseX, mouseY));
  return pickArrowCellBySelection(map, camera, mouseX, mouseY);
}

std::optional<std::vector<PickRecord>> targetRecords(const levelfiles::MapData& map, const Camera& camera,
                                                     int mouseX, int mouseY) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLfloat projection[16], view[16];
  glMatrixMode(GL_PROJECTION);
  {
    MatrixGuard pick;
    loadPickProjection(mouseX, mouseY, viewport);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
  }
  glMatrixMode(GL_MODELVIEW);
  {
    // The camera set up as for selection, buffers cleared and light set included.
    MatrixGuard targets;
    applyCamera(camera);
    glTranslatef(0.0f, kTargetsDrop, 0.0f);
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
  }
  GLfloat eyeToClip[16];
  // eyeToClip is projection times modelview in GL's column-major layout, with element (r, c) at
  // index c * 4 + r, summed in double.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += double(projection[k * 4 + r]) * double(view[c * 4 + k]);
      eyeToClip[c * 4 + r] = GLfloat(sum);
    }
  // Selection records only what would be drawn: faces culled are not hit.
  const bool culling = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
  GLint cullMode = GL_BACK, frontFace = GL_CCW;
  glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);
  glGetIntegerv(GL_FRONT_FACE, &frontFace);
  std::vector<PickRecord> records;
  for (int x = 0; x < levelfiles::kGridSize; ++x) {
    for (int y = 0; y < levelfiles::kGridSize; ++y) {
      if (map.at(x, y).arrow == 0) continue;
      const double cx = kCellStep * x, cz = kCellStep * y;
      std::vector<ClipPoint> polygon;
      for (const auto& [dx, dz] : {std::pair{-1.0, -1.0}, {-1.0, 1.0}, {1.0, 1.0}, {1.0, -1.0}})
        polygon.push_back(transform(eyeToClip, {cx + dx, 1.0, cz + dz}));
      polygon = insideVolume(std::move(polygon));
      if (polygon.size() < 3) continue;
      double area = 0, nearest = 1.0;
      for (std::size_t i = 0; i < polygon.size(); ++i) {
        const ClipPoint& a = polygon[i];
        const ClipPoint& b = polygon[(i + 1) % polygon.size()];
        // Twice the signed area of the clipped polygon in normalized device coordinates (shoelace
        // formula); positive means counter-clockwise on screen.
        area += a[0] / a[3] * (b[1] / b[3]) - b[0] / b[3] * (a[1] / a[3]);
        // Maps z/w from -1..1 to 0..1; since the polygon is flat, its least depth lies at one of
        // its vertices.
        nearest = std::min(nearest, a[2] / a[3] * 0.5 + 0.5);
      }
      if (culling) {
        const bool front = (area > 0) == (frontFace == GL_CCW);
        // Skipped when edge-on (zero area), when both faces are culled, or when the culled face is
        // the one showing.
        if (area == 0 || cullMode == GL_FRONT_AND_BACK || (cullMode == GL_BACK) != front) continue;
      }
      // Scaled to the 32-bit range that selection uses: depth 0.5 becomes 2147483647.
      records.push_back({{x, y}, uint32_t(std::clamp(nearest, 0.0, 1.0) * 4294967295.0)});
    }
  }
  // More records than the selection buffer holds: it would overflow.
  if (int(records.size()) * kWordsPerRecord > kSelectWords) return std::nullopt;
  return records;
}

std::optional<PickedCell> nearestRecord(const std::optional<std::vector<PickRecord>>& records) {
  if (!records || records->empty()) return std::nullopt;
  const PickRecord* best = &records->front();
  for (const PickRecord& r : *records)
    if (r.minDepth < best->minDepth) best = &r;
  return best->cell;
}

std::optional<PickedCell> pickArrowCellBySelection(const levelfiles::MapData& map, const Camera& camera,
                                                   int mouseX, int mouseY) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLuint buffer[kSelectWords] = {};
  glSelectBuffer(kSelectWords, buffer);
  glRenderMode(GL_SELECT);
  glInitNames();
  // A zero on the name stack gives glLoadName an entry to replace for each square.
  glPushName(0);

  glMatrixMode(GL_PROJECTION);
  // Pushed by hand and popped below, after the targets are drawn, so the pick matrix does not
  // outlast the call.
  glPushMatrix();
  loadPickProjection(mouseX, mouseY, viewport);

  glMatrixMode(GL_MODELVIEW);
  {
    MatrixGuard view;
    applyCamera(camera);
    drawPickTargets(map);
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);

  // Leaving selection mode returns the hit count, or -1 when the buffer overflowed, and
  // nearestHitName then finds nothing.
  const GLint hits = glRenderMode(GL_RENDER);
  const std::optional<uint32_t> name = nearestHitName(buffer, kSelectWords, hits);
  if (!name) return std::nullopt;
  for (int x = 0; x < levelfiles::kGridSize; ++x)
    for (int y = 0; y < levelfiles::kGridSize; ++y)
      if (uint32_t(100 * x + y) == *name) return PickedCell{x, y};
  return std::nullopt;
}

}  // namespace render

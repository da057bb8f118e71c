#include "render/overview_marks.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace render {

namespace {

constexpr float kCell = 1.5f;
constexpr float kPi = 3.14159265f;
constexpr float kTanHalfView = 0.41421356f;

// A regular polygon's corners and the way round to start: a disc is one of many corners.
struct Polygon {
  int corners;
  float firstAngle;  // from straight up the screen, clockwise
  float radius;      // centre to corner, in world units
  float shiftZ;      // centre moved down the screen, so the shape sits in the cell's middle
};

Polygon polygonOf(MarkerShape shape) {
  const float width = kMarkerCellShare * kCell;
  const float triangleRadius = 1.15f * width / std::sqrt(3.0f);
  switch (shape) {
    case MarkerShape::Disc: return {24, 0.0f, width / 2.0f, 0.0f};
    // Side along the cell's sides: the width is the side.
    case MarkerShape::Square: return {4, kPi / 4.0f, width / std::sqrt(2.0f), 0.0f};
    // A triangle's corners reach r up and r / 2 down: moved by r / 4 to stand centred. The
    // pointed shapes are a little wider, so they weigh about as much as the others.
    case MarkerShape::TriangleUp: return {3, 0.0f, triangleRadius, triangleRadius / 4.0f};
    case MarkerShape::Diamond: return {4, 0.0f, width / 2.0f * 1.1f, 0.0f};
    case MarkerShape::TriangleDown: return {3, kPi, triangleRadius, -triangleRadius / 4.0f};
  }
  return {24, 0.0f, width / 2.0f, 0.0f};
}

// The polygon at (x, z), its corners pulled in by inset world units from every side.
void fillPolygon(const Polygon& p, float x, float z, float inset) {
  const float apothem = p.radius * std::cos(kPi / float(p.corners));
  const float r = p.radius * std::max(0.0f, 1.0f - inset / apothem);
  glBegin(GL_TRIANGLE_FAN);
  glVertex3f(x, kMarkerPlane, z + p.shiftZ);
  for (int i = 0; i <= p.corners; ++i) {
    const float a = p.firstAngle + 2.0f * kPi * float(i % p.corners) / float(p.corners);
    glVertex3f(x + r * std::sin(a), kMarkerPlane, z + p.shiftZ - r * std::cos(a));
  }
  glEnd();
}

// Where a point of the plane at height y shows on the virtual screen in the overview.
std::pair<float, float> overviewPoint(const Camera& camera, float aspect, float x, float y, float z) {
  const std::array<float, 3> eye = eyePosition(camera, aspect);
  const float a = aspect > 0.1f ? aspect : 0.1f;
  const float halfHeight = (eye[1] - y) * kTanHalfView;
  return {512.0f + (x - eye[0]) / (halfHeight * a) * 512.0f, 384.0f + (z - eye[2]) / halfHeight * 384.0f};
}

}  // namespace

MarkerShape markerShape(int colour) {
  // Blue, black, green, red, yellow.
  constexpr MarkerShape kShapes[gameplay::kColourCount] = {MarkerShape::Disc, MarkerShape::Square,
                                                           MarkerShape::TriangleUp, MarkerShape::Diamond,
                                                           MarkerShape::TriangleDown};
  return kShapes[colour >= 0 && colour < gameplay::kColourCount ? colour : 0];
}

MarkerColour markerColour(int colour) {
  // Full and bright, unlike the convicts' own cloth: the marker has to carry the colour
  // at a few pixels across.
  constexpr MarkerColour kColours[gameplay::kColourCount] = {
      {0.15f, 0.4f, 1.0f}, {0.04f, 0.04f, 0.05f}, {0.1f, 0.85f, 0.15f}, {1.0f, 0.1f, 0.08f}, {1.0f, 0.88f, 0.05f}};
  return kColours[colour >= 0 && colour < gameplay::kColourCount ? colour : 0];
}

void drawConvictMarkers(const gameplay::World& world) {
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  for (const gameplay::Convict& c : world.convicts) {
    if (c.alpha <= 0) continue;
    const float alpha = float(std::min<int>(c.alpha, 255)) / 255.0f;
    const Polygon shape = polygonOf(markerShape(c.colour));
    const MarkerColour rgb = markerColour(c.colour);
    glColor4f(0.97f, 0.97f, 0.95f, alpha);
    fillPolygon(shape, c.worldX, c.worldZ, 0.0f);
    glColor4f(rgb.r, rgb.g, rgb.b, alpha);
    fillPolygon(shape, c.worldX, c.worldZ, kMarkerRimShare * kCell);
  }
  glPopAttrib();
}

ScreenRect overviewMazeRect(const Camera& camera, float aspect) {
  // The grid's cells with the outer walls round them (x and rows -1..37), taken a unit
  // above the ground: the tops of the walls lean out the farthest.
  const auto [x0, y0] = overviewPoint(camera, aspect, -1.0f, 1.0f, -1.0f);
  const auto [x1, y1] = overviewPoint(camera, aspect, 37.0f, 1.0f, 37.0f);
  return {int(std::floor(x0)), int(std::floor(y0)), int(std::ceil(x1)), int(std::ceil(y1))};
}

int noticeWidth(std::size_t length, float scale) { return int(std::ceil(scale * (10.0f * float(length) + 4.0f))); }

NoticePlace overviewNoticePlace(const ScreenRect& maze, std::size_t length) {
  constexpr int kGap = 8;
  const int left = std::clamp(maze.x0, 0, 1024), right = 1024 - std::clamp(maze.x1, 0, 1024);
  const int room = std::max(left, right) - 2 * kGap;
  float scale = 2.0f;
  if (noticeWidth(length, scale) > room) {
    // The largest quarter step that fits.
    scale = std::floor(float(room) / (10.0f * float(length) + 4.0f) * 4.0f) / 4.0f;
    if (scale < 1.0f) return {kGap, 2.0f};
  }
  const int width = noticeWidth(length, scale);
  return {left >= right ? (left - width) / 2 : maze.x1 + (right - width) / 2, scale};
}

void drawOverviewNotices(const BitmapFont& font, const Camera& camera, std::string_view banner, bool paused) {
  GLint viewport[4] = {0, 0, 4, 3};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const float aspect = viewport[3] > 0 ? float(viewport[2]) / float(viewport[3]) : 4.0f / 3.0f;
  const ScreenRect maze = overviewMazeRect(camera, aspect);
  if (!banner.empty()) {
    const NoticePlace at = overviewNoticePlace(maze, banner.size());
    printText(font, at.x, 350, banner, 0, at.scale, true);
  }
  constexpr std::string_view kPaused = "Paused";
  if (paused) {
    const NoticePlace at = overviewNoticePlace(maze, kPaused.size());
    printText(font, at.x, banner.empty() ? 350 : 400, kPaused, 0, at.scale, true);
  }
}

}  // namespace render

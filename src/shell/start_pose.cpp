#include "shell/start_pose.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "render/camera.h"
#include "render/view_setup.h"

namespace shell {
namespace {

// Where the level must show: above the HUD's bar, below the camera buttons; a pose
// chosen anew also keeps clear of the first levels' panel of rules at the top.
constexpr int kButtonsBottom = 44, kRulesBottom = 166, kBottom = 730, kSide = 10, kCarMargin = 60;

// A point of the world that must show; a car's and an arrow's (seeX >= 0) must also be
// seen over the walls, and a car, which stands taller than its cell's middle, a little
// further from the screen's edges.
struct Place {
  float wx = 0, wy = 0, wz = 0;
  int carX = -1, carY = -1;
  int seeX = -1, seeY = -1;
};

Place cellPlace(int x, int y, float height) { return {1.5f * float(x), height, 1.5f * float(y)}; }

// The jail's gate, where the convicts come out below the grid (cell 12, 25).
constexpr Place kJail{18.0f, 0.0f, 37.5f};

// The jail's own block of cells at the bottom of the grid, the gate (12, 23) apart: the
// jail's house stands there, not a lane.
bool inJailBlock(int x, int y) { return x >= 8 && x <= 16 && y >= 23 && y <= 24 && !(x == 12 && y == 23); }

bool showsAll(const levelfiles::MapData& map, const gameplay::OrbitCamera& pose, float top, int screenTop,
              const std::vector<Place>& places) {
  const render::ScreenProjection lens(pose);
  const std::array<float, 3> eye = render::eyePosition(pose);
  for (const Place& p : places) {
    const auto at = lens.point(p.wx, p.wy, p.wz);
    const int margin = p.carX >= 0 ? kCarMargin : 0;
    if (!at || at->first < kSide + margin || at->first > 1024 - kSide - margin || at->second < screenTop + margin ||
        at->second > kBottom - margin)
      return false;
    if (p.seeX >= 0 && !seenOverWalls(map, eye, top, p.seeX, p.seeY, p.wy)) return false;
  }
  return true;
}

}  // namespace

float wallTop(const levelfiles::MapData& map) {
  float top = kArrowPlane;
  for (const levelfiles::WallQuad& q : map.walls)
    for (const auto& p : q.pos) top = std::max(top, p[1]);
  return top;
}

bool seenOverWalls(const levelfiles::MapData& map, const std::array<float, 3>& eye, float wallTop, int cx, int cy,
                   float height) {
  const float tx = 1.5f * float(cx), ty = height, tz = 1.5f * float(cy);
  const float dx = tx - eye[0], dy = ty - eye[1], dz = tz - eye[2];
  const int samples = int(std::sqrt(dx * dx + dz * dz) / 0.25f) + 1;
  for (int i = 1; i < samples; ++i) {
    const float t = float(i) / float(samples);
    const int x = int(std::floor((eye[0] + dx * t) / 1.5f + 0.5f)), y = int(std::floor((eye[2] + dz * t) / 1.5f + 0.5f));
    if ((x == cx && y == cy) || !levelfiles::inGrid(x, y)) continue;
    if (map.at(x, y).wall != 0 && eye[1] + dy * t < wallTop) return false;
  }
  return true;
}

gameplay::OrbitCamera fittedStartPose(const levelfiles::MapData& map, const gameplay::OrbitCamera& start) {
  if (start.overview) return start;
  std::vector<Place> must{kJail}, floor;
  for (int x = 0; x < levelfiles::kGridSize; ++x) {
    for (int y = 0; y < levelfiles::kGridSize; ++y) {
      const levelfiles::MapCell& c = map.at(x, y);
      if (c.car != 0) {
        Place car = cellPlace(x, y, kCarRoof);
        car.seeX = car.carX = x;
        car.seeY = car.carY = y;
        must.push_back(car);
      } else if (c.arrow != 0) {
        must.push_back(cellPlace(x, y, kArrowPlane));
      } else if (c.wall == 0 && !inJailBlock(x, y)) {
        floor.push_back(cellPlace(x, y, kArrowPlane));
      }
    }
  }
  std::vector<Place> whole = must;
  whole.insert(whole.end(), floor.begin(), floor.end());
  // The least turn first, then the least move of the point looked at (3 units weigh as
  // a turn of 5 degrees), then the highest eye, as looking down shows the lanes between
  // the walls best.
  std::vector<std::pair<float, gameplay::OrbitCamera>> poses;
  constexpr float kPans[] = {0.0f, -3.0f, 3.0f, -6.0f, 6.0f};
  for (int turn = -90; turn <= 90; turn += 5) {
    for (int step = 0; step <= 15; ++step) {
      for (float panX : kPans) {
        for (float panZ : kPans) {
          gameplay::OrbitCamera pose = start;
          pose.angle = std::fmod(start.angle + float(turn) + 360.0f, 360.0f);
          pose.heightFactor = std::min(15.0f, start.heightFactor + float(step));
          pose.panX = start.panX + panX;
          pose.panZ = start.panZ + panZ;
          poses.emplace_back(float(std::abs(turn)) / 5.0f + (std::abs(panX) + std::abs(panZ)) / 3.0f - 0.01f * float(step), pose);
        }
      }
    }
  }
  std::stable_sort(poses.begin(), poses.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const float top = wallTop(map);
  // A level the player's own pose shows whole opens as it always has.
  if (showsAll(map, start, top, kButtonsBottom, whole)) return start;
  for (const std::vector<Place>* places : {&whole, &must})
    for (const auto& [cost, pose] : poses)
      if (showsAll(map, pose, top, kRulesBottom, *places)) return pose;
  return start;
}

}  // namespace shell

#pragma once
// The camera poses a player can reach in play, for the pose sweep of the scene benchmark
// and the reference test: every turn in steps of a few degrees, every tilt from the top
// (0) down to the lowest the screen edge allows, at each of the four distances. A pose
// added to the game goes into extraPoses(), and both pick it up.
#include <cstdio>
#include <string>
#include <vector>

#include "render/camera.h"
#include "shell/app.h"

namespace scene_test {

// The lowest tilt: the keys stop at 15, the screen edge adds its steps while below 15.5.
inline constexpr float kLowestTilt = 15.75f;

struct Pose {
  render::Camera camera;
  std::string name() const {
    if (camera.overview) return "overview";
    char text[64];
    std::snprintf(text, sizeof text, "distance %d, turn %.1f, tilt %.2f", int(camera.distance), double(camera.angle),
                  double(camera.heightFactor));
    return text;
  }
};

// The pose whose sharp picture took longest before its walls seen almost edge-on were
// filtered plainly: seconds on a software rasteriser (distance 20, turned 150, tilt 10).
inline constexpr render::Camera kSlowestPose{20, 150.0f, 10.0f};

// Poses outside the orbit grid: the overview, looking straight down on the whole maze
// (the Map button or Tab), as it opens (not panned).
inline std::vector<Pose> extraPoses() {
  render::Camera overview;
  overview.overview = true;
  return {Pose{overview}};
}

// Distance by distance, tilt by tilt, a full turn in angleStep degrees: consecutive
// poses of one distance and tilt are an orbit.
inline std::vector<Pose> reachablePoses(float angleStep, float tiltStep) {
  std::vector<Pose> poses;
  for (int16_t distance : shell::kHudCameraDistances) {
    std::vector<float> tilts;
    for (float t = 0; t < kLowestTilt; t += tiltStep) tilts.push_back(t);
    tilts.push_back(kLowestTilt);
    for (float tilt : tilts)
      for (float angle = 0; angle < 360.0f; angle += angleStep) poses.push_back({render::Camera{distance, angle, tilt}});
  }
  for (const Pose& p : extraPoses()) poses.push_back(p);
  return poses;
}

}  // namespace scene_test

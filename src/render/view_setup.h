#pragma once
// The game's GL set-up and its one lens: the viewport, the perspective that drawing,
// picking and the pointers' placement share, and the fixed-function state every frame
// starts from.
#include <optional>
#include <utility>

#include "gameplay/world.h"

namespace render {

// 45 degrees of vertical field, out to 300 units.
inline constexpr double kFieldOfViewDegrees = 45.0;
inline constexpr double kFarPlane = 300.0;
// The frames draw with this near plane; the pick pass has always used a nearer one.
inline constexpr double kDrawNearPlane = 0.5;
inline constexpr double kPickNearPlane = 0.1;

// Multiplies the current matrix by the lens for a viewport of width x height (a height of
// 0 counts as 1) with the given near plane.
void multiplyPerspective(int width, int height, double nearPlane);
// The whole viewport with the drawing lens; the model-view matrix is reset.
void setViewport(int width, int height);
// Shading, depth, blending, the light and the material the game draws with, then the
// viewport for width x height.
void setUpGlState(int width, int height);
// Textures on (the models' loading step needs it).
void enableTexturing();
// Where a point of the world shows on the 1024 x 768 virtual screen as the camera sees
// it in the current viewport; nothing when it is behind the eye or off the screen.
std::optional<std::pair<int, int>> virtualScreenPoint(const gameplay::OrbitCamera& camera, float wx, float wy,
                                                      float wz);

// The same placing for many points of one pose: the view and the lens are taken once.
class ScreenProjection {
 public:
  explicit ScreenProjection(const gameplay::OrbitCamera& camera);
  std::optional<std::pair<int, int>> point(float wx, float wy, float wz) const;

 private:
  double model_[16] = {}, projection_[16] = {};
  int viewport_[4] = {0, 0, 1, 1};
};

}  // namespace render

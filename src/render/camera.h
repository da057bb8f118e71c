#pragma once
// The orbiting camera over the grid centre and its light.
#include <array>
#include <cstdint>

#include "gameplay/world.h"

namespace render {

// Orbit distance (30, 20, 10 or 1), angle in degrees (0..360) and height factor (0 up),
// or the overview; both moved by the pan. A new level resets them; the keys, screen
// edges, HUD buttons, Tab and the right-button drag change them.
using Camera = gameplay::OrbitCamera;

// The overview looks straight down on the grid (x -1..37, rows -1..37) and the jail
// below it (to about 44): half that width and depth, and the middle of the rows.
inline constexpr float kOverviewHalfWidth = 20.0f;
inline constexpr float kOverviewHalfDepth = 23.0f;
inline constexpr float kOverviewCentreZ = 21.0f;
// How far above the ground the overview stands for a viewport of this width / height.
float overviewHeight(float aspect);

// Eye position of the view (the sound listener stands there too); aspect only matters
// to the overview.
std::array<float, 3> eyePosition(const Camera& camera, float aspect = 4.0f / 3.0f);

// Loads the view into the current (modelview) matrix, which the caller has pushed;
// clears colour and depth and sets light 0. Returns the eye position for the listener.
std::array<float, 3> applyCamera(const Camera& camera);
// Only the view: the current matrix becomes the camera's look at the grid centre.
void loadView(const Camera& camera);

}  // namespace render

#pragma once
// The orbiting camera over the grid centre and its light.
#include <array>
#include <cstdint>

#include "gameplay/world.h"

namespace render {

// Orbit distance (30, 20, 10 or 1), angle in degrees (0..360) and height factor (0 up);
// the level start resets them, the keys, screen edges and HUD buttons change them.
using Camera = gameplay::OrbitCamera;

// Eye position of the view (the sound listener stands there too).
std::array<float, 3> eyePosition(const Camera& camera);

// Loads the view into the current (modelview) matrix, which the caller has pushed;
// clears colour and depth and sets light 0. Returns the eye position for the listener.
std::array<float, 3> applyCamera(const Camera& camera);
// Only the view: the current matrix becomes the camera's look at the grid centre.
void loadView(const Camera& camera);

}  // namespace render

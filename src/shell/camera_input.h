#pragma once
// The level's camera by the pointer and the keys: edge scrolling, held arrow keys, the
// right drag's pan, the wheel's zoom steps and the HUD's camera buttons.
#include <cstdint>

namespace shell {

struct Game;

// How far the pan moves the view from the grid centre, each way.
inline constexpr float kMaxPan = 20.0f;
// Orbit distance of each HUD camera button and the fountain point over it.
inline constexpr int16_t kHudCameraDistances[4] = {30, 20, 10, 1};
inline constexpr float kHudFountainX[4] = {700, 765, 828, 892};
inline constexpr float kHudFountainY = 747;

// Camera orbit and height when the mouse rests at a screen edge (playing frame).
void edgeScroll(Game& game);
// Held arrow keys: the orbit turns and tilts (the overview pans) every frame.
void moveCameraByKeys(Game& game);
// Pans so the ground under the pointer follows it (the overview) or about so (the orbit).
void panBy(Game& game, int dx, int dy);
// Index 0..3 of the HUD camera button at a virtual position, or -1.
int hudCameraButtonAt(int vx, int vy);
// The orbit distance after the wheel turned notches (positive: nearer) through 30, 20
// and 10; the HUD's closest view 1 goes out to 10 and stays where it is going in.
int16_t zoomedDistance(int16_t distance, int notches);
// Virtual position of the HUD test: truncated, on the screen's size.
void hudVirtual(const Game& game, int& vx, int& vy);
// A left release over a HUD camera button moves the camera to that distance.
void cameraButtonRelease(Game& game);
// End of a playing frame: the fountain follows the pointer over the camera buttons.
void hoverTestCameraButtons(Game& game);

}  // namespace shell

/*
 * Pointer and key input steer the level's shared orbit camera in game.world: its angle in degrees,
 * its height factor, its orbit distance, its pan and its overview flag. Pointer positions are
 * measured against the size mouseSpace gives. The HUD's camera buttons are hit-tested on a 1024 by
 * 768 virtual screen: hudVirtual maps the pointer there for both the release and the hover test.
 * Turning and tilting speeds are multiplied by 50 over the frame rate, so a second of input moves
 * the camera the same amount at any frame rate.
 */
#include "shell/camera_input.h"

#include <algorithm>
#include <cmath>

#include "render/camera.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/viewport.h"

namespace shell {
namespace {

// Holds a pan value within plus or minus kMaxPan, so the view never drifts more than 20 units from
// the grid centre.
float clampPan(float v) { return v < -kMaxPan ? -kMaxPan : v > kMaxPan ? kMaxPan : v; }

}  // namespace

void panBy(Game& game, int dx, int dy) {
  gameplay::OrbitCamera& c = game.world.camera;
  int w = 0, h = 0;
  mouseSpace(game, w, h);
  if (c.overview) {
    // A height of zero counts as 1 so nothing divides by zero. The ground units one pixel spans
    // come from the overview height for this aspect ratio, spread over the window's height.
    const float unitsPerPixel = 2.0f * render::overviewHeight(float(w) / float(h > 0 ? h : 1)) * 0.41421356f /
                                float(h > 0 ? h : 1);
    c.panX = clampPan(c.panX - float(dx) * unitsPerPixel);
    c.panZ = clampPan(c.panZ - float(dy) * unitsPerPixel);
    return;
  }
  // The angle is kept in degrees (it wraps at 360) and turned into radians for sin and cos.
  const float a = c.angle * 0.017453292f;
  // Farther orbits pan faster per pixel: at distance 10 with a height of 768, k is (10 + 6) * 1.6
  // / 768, about 0.033 units per pixel.
  const float k = (float(c.distance) + 6.0f) * 1.6f / float(h > 0 ? h : 1);
  // Screen right on the ground is (sin a, -cos a); screen up is the view's forward (-cos a, -sin a).
  c.panX = clampPan(c.panX - (std::sin(a) * float(dx) + std::cos(a) * float(dy)) * k);
  c.panZ = clampPan(c.panZ - (-std::cos(a) * float(dx) + std::sin(a) * float(dy)) * k);
}

void hudVirtual(const Game& game, int& vx, int& vy) {
  int w = 0, h = 0;
  mouseSpace(game, w, h);
  w = w > 0 ? w : 1;
  h = h > 0 ? h : 1;
  // Truncates to whole virtual pixels: a pointer at x 640 in a 1280-wide space gives vx 512.
  vx = int(double(game.input.mouseX) / w * 1024.0);
  vy = int(double(game.input.mouseY) / h * 768.0);
}

void cameraButtonRelease(Game& game) {
  int vx = 0, vy = 0;
  hudVirtual(game, vx, vy);
  const int button = hudCameraButtonAt(vx, vy);
  if (button >= 0) {
    game.world.camera.distance = kHudCameraDistances[button];
    game.world.camera.overview = false;
  }
}

int hudCameraButtonAt(int vx, int vy) {
  // All four buttons sit in one row, from virtual y 8 to 34.
  if (!(vy > 7 && vy < 35)) return -1;
  if (vx > 683 && vx < 715) return 0;
  if (vx > 750 && vx < 780) return 1;
  if (vx > 814 && vx < 842) return 2;
  if (vx > 878 && vx < 908) return 3;
  return -1;
}

int16_t zoomedDistance(int16_t distance, int notches) {
  // Nearest first; the HUD's closest view (1) counts as nearer than all of them.
  constexpr int16_t kSteps[] = {10, 20, 30};
  int at = 0;
  // Traces: 20 gives index 1, and one notch in gives 10. 10 with one notch in stays at 10. 1 with
  // one notch out gives index 0, so 10. Anything above 20 starts at index 2, 30.
  if (distance == 1) at = -1;
  else
    while (at < 2 && kSteps[at] < distance) ++at;
  at -= notches;
  if (at < 0) return distance == 1 ? 1 : kSteps[0];
  return kSteps[at > 2 ? 2 : at];
}

void edgeScroll(Game& game) {
  // While the banner is showing, the edges do not move the camera.
  if (game.timing.frameTimeMs < game.world.bannerUntil) return;
  // A window's pointer that has gone elsewhere on the desktop steers nothing.
  if (!game.fullscreen && game.input.pointerOutside) return;
  gameplay::OrbitCamera& camera = game.world.camera;
  // At 50 frames a second the rate is 1; at 100 it is 0.5, so the turn stays at 1.5 degrees per
  // 1/50 s.
  const float rate = float(50.0 / game.timing.framesPerSecond);
  const InputState& in = game.input;
  int width = 0, height = 0;
  mouseSpace(game, width, height);
  if (in.mouseX < 5) {
    camera.angle += 1.5f * rate;
    if (camera.angle > 360.0f) camera.angle = 0.0f;
  }
  if (in.mouseX > width - 5) {
    camera.angle -= 1.5f * rate;
    if (camera.angle < 0.0f) camera.angle = 360.0f;
  }
  if (in.mouseY < 5 && camera.heightFactor > 0.0f) camera.heightFactor -= 0.25f * rate;
  // The height factor rises only while it is below 15.5, so one step can carry it slightly past
  // that value.
  if (in.mouseY > height - 5 && camera.heightFactor < 15.5f) {
    camera.heightFactor += 0.25f * rate;
  }
}

void moveCameraByKeys(Game& game) {
  const uint8_t held = game.input.arrowKeysHeld;
  if (!held) return;
  gameplay::OrbitCamera& camera = game.world.camera;
  // The same pace as the screen edges: 1.5 degrees or a quarter height step per 1/50 s.
  const float rate = float(50.0 / game.timing.framesPerSecond);
  if (camera.overview) {
    // Looking down, the arrows move over the map.
    const float step = 0.5f * rate;
    // Bits 1 and 2 of the held mask move along X, and bits 4 and 8 along Z. Each step is clamped
    // like the drag's pan.
    if (held & 1) camera.panX = clampPan(camera.panX - step);
    if (held & 2) camera.panX = clampPan(camera.panX + step);
    if (held & 4) camera.panZ = clampPan(camera.panZ - step);
    if (held & 8) camera.panZ = clampPan(camera.panZ + step);
    return;
  }
  if (held & 1) {
    camera.angle += 1.5f * rate;
    if (camera.angle > 360.0f) camera.angle -= 360.0f;
  }
  if (held & 2) {
    camera.angle -= 1.5f * rate;
    if (camera.angle < 0.0f) camera.angle += 360.0f;
  }
  if (held & 4) camera.heightFactor = std::max(0.0f, camera.heightFactor - 0.25f * rate);
  if (held & 8) camera.heightFactor = std::min(15.0f, camera.heightFactor + 0.25f * rate);
}

void hoverTestCameraButtons(Game& game) {
  int vx = 0, vy = 0;
  hudVirtual(game, vx, vy);
  const int button = hudCameraButtonAt(vx, vy);
  // Over a button the fountain is placed above it; anywhere else it is switched off.
  if (button >= 0) setHoverFountain(game, true, kHudFountainX[button], kHudFountainY);
  else setHoverFountain(game, false, 0, 0);
}

}  // namespace shell

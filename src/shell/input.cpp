// The window procedure: messages into input state, camera steps, screen changes and clicks.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/platform.h"
#include "shell/app.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/menu_keys.h"
#include "shell/replay_viewer.h"
#include "shell/play.h"
#include "shell/replays.h"
#include "shell/screens.h"
#include "render/camera.h"
#include "render/hud.h"
#include "shell/pause_menu.h"
#include "shell/play_overlays.h"
#include "shell/results_panel.h"

namespace shell {
namespace {

using Kind = platform::Message::Kind;

constexpr int letterKey(char c) { return platform::vk::LetterA + (c - 'A'); }

uint8_t arrowKeyBit(int key) {
  switch (key) {
    case platform::vk::Left: return 1;
    case platform::vk::Right: return 2;
    case platform::vk::Up: return 4;
    case platform::vk::Down: return 8;
    default: return 0;
  }
}

// A right press that moves this far (pixels) is a drag that pans; less stays a click.
constexpr int kDragPixels = 5;

float clampPan(float v) { return v < -kMaxPan ? -kMaxPan : v > kMaxPan ? kMaxPan : v; }

// Pans so the ground under the pointer follows it (the overview) or about so (the orbit).
void panBy(Game& game, int dx, int dy) {
  gameplay::OrbitCamera& c = game.world.camera;
  int w = 0, h = 0;
  mouseSpace(game, w, h);
  if (c.overview) {
    const float unitsPerPixel = 2.0f * render::overviewHeight(float(w) / float(h > 0 ? h : 1)) * 0.41421356f /
                                float(h > 0 ? h : 1);
    c.panX = clampPan(c.panX - float(dx) * unitsPerPixel);
    c.panZ = clampPan(c.panZ - float(dy) * unitsPerPixel);
    return;
  }
  const float a = c.angle * 0.017453292f;
  const float k = (float(c.distance) + 6.0f) * 1.6f / float(h > 0 ? h : 1);
  // Screen right on the ground is (sin a, -cos a); screen up is the view's forward (-cos a, -sin a).
  c.panX = clampPan(c.panX - (std::sin(a) * float(dx) + std::cos(a) * float(dy)) * k);
  c.panZ = clampPan(c.panZ - (-std::cos(a) * float(dx) + std::sin(a) * float(dy)) * k);
}

void escape(Game& game) {
  switch (game.screenState) {
    case kPlaying:
      if (watching(game)) {
        leaveReplayViewer(game);
        break;
      }
      // The level holds still under the pause menu; ending the run is one of its choices.
      openPauseMenu(game);
      break;
    case kMainMenu:
      exitAction(game);
      break;
    case kOptionsScreen:
      game.screenState = optionsReturnScreen(game);
      break;
    case kNameEntryScreen:
      endRunForGood(game);
      game.screenState = kMainMenu;
      break;
    default:
      game.screenState = kMainMenu;
      break;
  }
}

void keyDown(Game& game, const platform::Message& m) {
  const int key = m.key;
  if (key == platform::vk::Return && m.alt) {
    if (!m.repeat) toggleFullscreen(game);
    return;
  }
  if (game.screenState == kNameEntryScreen) nameFieldKeyDown(game, key);
  // A card, panel or menu over the level takes the keys first; the viewer's bar while
  // watching. A held key's repeats act on no overlay: Enter held on the results panel
  // would also take the next card away.
  if (game.screenState == kPlaying && !watching(game) && game.overlays.shown != PlayOverlay::None && m.repeat) return;
  if (game.screenState == kPlaying && !watching(game) && overlayKeyDown(game, key)) return;
  if (game.screenState == kPlaying && watching(game) && viewerKeyDown(game, key, m.repeat)) return;
  if (game.screenState == kPlaying && key == platform::vk::Tab && !m.repeat) {
    game.world.camera.overview = !game.world.camera.overview;
    return;
  }
  if (game.screenState != kPlaying && game.screenState != kLogoScreen && menuKeyDown(game, key, m.repeat)) return;
  if (game.screenState == kPlaying && !watching(game)) {
    // Letters mean nothing else while playing; a watched replay runs as it was played.
    if (key == letterKey('P') && !m.repeat) togglePause(game);
    if (key == letterKey('F')) game.playClock.fastForward = true;
    if (key == letterKey('R') && !m.repeat) restartLevel(game);
  }
  gameplay::OrbitCamera& camera = game.world.camera;
  switch (key) {
    case platform::vk::Shift:
      game.input.shiftHeld = 1;
      break;
    case platform::vk::Escape:
      escape(game);
      break;
    case platform::vk::Space:
      startSpaceBurst(game);
      break;
    case platform::vk::Left:
    case platform::vk::Right:
    case platform::vk::Up:
    case platform::vk::Down:
      // Held, they move the camera every frame (moveCameraByKeys), not by key repeats.
      game.input.arrowKeysHeld |= arrowKeyBit(key);
      break;
    default:
      break;
  }
  (void)camera;
}

// Virtual position of the HUD test: truncated, on the screen's size.
void hudVirtual(const Game& game, int& vx, int& vy) {
  int w = 0, h = 0;
  mouseSpace(game, w, h);
  w = w > 0 ? w : 1;
  h = h > 0 ? h : 1;
  vx = int(double(game.input.mouseX) / w * 1024.0);
  vy = int(double(game.input.mouseY) / h * 768.0);
}

void leftUp(Game& game, int x, int y) {
  game.input.mouseX = x;
  game.input.mouseY = y;
  if (game.screenState == kPlaying && !watching(game) && overlayLeftUp(game)) {
    game.input.leftButtonHeld = 0;
    return;
  }
  int vx = 0, vy = 0;
  hudVirtual(game, vx, vy);
  const render::ScreenRect& map = render::kOverviewButton;
  const bool onMapButton = game.screenState == kPlaying && vx >= map.x0 && vx < map.x1 && vy >= map.y0 && vy < map.y1;
  if (onMapButton) game.world.camera.overview = !game.world.camera.overview;
  else pickCell(game, true);
  const int button = hudCameraButtonAt(vx, vy);
  if (button >= 0) {
    game.world.camera.distance = kHudCameraDistances[button];
    game.world.camera.overview = false;
  }
  game.input.widgetMouseX = int16_t(x);
  game.input.widgetMouseY = int16_t(y);
  game.input.leftButtonHeld = 0;
  if (game.screenState == kPlaying && watching(game)) viewerClick(game);
  clickScreen(game);
}

}  // namespace

int hudCameraButtonAt(int vx, int vy) {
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
  if (distance == 1) at = -1;
  else
    while (at < 2 && kSteps[at] < distance) ++at;
  at -= notches;
  if (at < 0) return distance == 1 ? 1 : kSteps[0];
  return kSteps[at > 2 ? 2 : at];
}

void exitAction(Game& game) {
  game.log.closeLog();
  releaseTerrainArrays(game);
  platform::postQuit(0);
}

void windowProcedure(Game& game, const platform::Message& m) {
  switch (m.kind) {
    case Kind::Close:
      game.log.closeLog();
      platform::postQuit(0);
      break;
    case Kind::KeyDown:
      keyDown(game, m);
      break;
    case Kind::KeyUp:
      if (m.key == platform::vk::Shift) game.input.shiftHeld = 0;
      game.input.arrowKeysHeld &= uint8_t(~arrowKeyBit(m.key));
      if (m.key == letterKey('F')) game.playClock.fastForward = false;
      break;
    case Kind::MouseMove:
      if (game.input.rightHeld && game.screenState == kPlaying) {
        InputState& in = game.input;
        const int dx = m.x - in.rightDownX, dy = m.y - in.rightDownY;
        if (!in.rightDragging && (std::abs(dx) >= kDragPixels || std::abs(dy) >= kDragPixels)) in.rightDragging = true;
        if (in.rightDragging) {
          panBy(game, dx, dy);
          in.rightDownX = m.x;
          in.rightDownY = m.y;
        }
      }
      game.input.mouseX = m.x;
      game.input.mouseY = m.y;
      game.input.widgetMouseX = int16_t(m.x);
      game.input.widgetMouseY = int16_t(m.y);
      break;
    case Kind::LeftDown:
      game.input.leftButtonHeld = 1;
      break;
    case Kind::LeftUp:
      leftUp(game, m.x, m.y);
      break;
    case Kind::RightDown:
      game.input.rightHeld = true;
      game.input.rightDragging = false;
      game.input.rightDownX = m.x;
      game.input.rightDownY = m.y;
      break;
    case Kind::RightUp:
      game.input.mouseX = m.x;
      game.input.mouseY = m.y;
      // A drag has panned; only a press that stayed put turns an arrow back.
      if (!game.input.rightDragging) pickCell(game, false);
      game.input.rightHeld = false;
      game.input.rightDragging = false;
      break;
    case Kind::Wheel:
      if (game.screenState == kPlaying) game.world.camera.distance = zoomedDistance(game.world.camera.distance, m.key);
      break;
    case Kind::Resized:
      clientResized(game, m.x, m.y);
      break;
    case Kind::PointerLeft:
      game.input.pointerOutside = true;
      break;
    case Kind::PointerEntered:
      game.input.pointerOutside = false;
      break;
    case Kind::Quit:
      break;
  }
}

void edgeScroll(Game& game) {
  if (game.timing.frameTimeMs < game.world.bannerUntil) return;
  // A window's pointer that has gone elsewhere on the desktop steers nothing.
  if (!game.fullscreen && game.input.pointerOutside) return;
  gameplay::OrbitCamera& camera = game.world.camera;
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
  if (button >= 0) setHoverFountain(game, true, kHudFountainX[button], kHudFountainY);
  else setHoverFountain(game, false, 0, 0);
}

}  // namespace shell

// The window procedure: messages into input state, camera steps, screen changes and clicks.
#include "platform/platform.h"
#include "shell/app.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/menu_keys.h"
#include "shell/replay_viewer.h"
#include "shell/play.h"
#include "shell/replays.h"
#include "shell/screens.h"

namespace shell {
namespace {

using Kind = platform::Message::Kind;

constexpr int letterKey(char c) { return platform::vk::LetterA + (c - 'A'); }

void escape(Game& game) {
  switch (game.screenState) {
    case kPlaying:
      if (watching(game)) {
        leaveReplayViewer(game);
        break;
      }
      leavePlay(game);
      endRecordedRun(game);
      if (!game.mapFile.empty()) {
        // A run started on a map has no menus to go back to.
        exitAction(game);
      } else if (game.world.customMode) {
        game.screenState = kCustomGameScreen;
      } else {
        game.world.bannerUntil = gameClockNow(game) + 3000000u;
        game.screenState = kNameEntryScreen;
      }
      break;
    case kMainMenu:
      exitAction(game);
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
  if (game.screenState != kPlaying && game.screenState != kLogoScreen && menuKeyDown(game, key, m.repeat)) return;
  if (game.screenState == kPlaying && watching(game) && viewerKeyDown(game, key, m.repeat)) return;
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
      camera.angle += 1.5f;
      if (camera.angle > 360.0f) camera.angle = 0.0f;
      break;
    case platform::vk::Right:
      camera.angle -= 1.5f;
      if (camera.angle < 0.0f) camera.angle = 360.0f;
      break;
    case platform::vk::Up:
      if (camera.heightFactor > 0.0f) camera.heightFactor -= 0.25f;
      break;
    case platform::vk::Down:
      if (camera.heightFactor < 15.0f) camera.heightFactor += 0.25f;
      break;
    default:
      break;
  }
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
  pickCell(game, true);
  int vx = 0, vy = 0;
  hudVirtual(game, vx, vy);
  const int button = hudCameraButtonAt(vx, vy);
  if (button >= 0) game.world.camera.distance = kHudCameraDistances[button];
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
      if (m.key == letterKey('F')) game.playClock.fastForward = false;
      break;
    case Kind::MouseMove:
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
    case Kind::RightUp:
      game.input.mouseX = m.x;
      game.input.mouseY = m.y;
      pickCell(game, false);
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

void hoverTestCameraButtons(Game& game) {
  int vx = 0, vy = 0;
  hudVirtual(game, vx, vy);
  const int button = hudCameraButtonAt(vx, vy);
  if (button >= 0) setHoverFountain(game, true, kHudFountainX[button], kHudFountainY);
  else setHoverFountain(game, false, 0, 0);
}

}  // namespace shell

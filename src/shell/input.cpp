// The window procedure: messages into input state, camera steps, screen changes and clicks.
#include "platform/platform.h"
#include "shell/app.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/play.h"
#include "shell/replays.h"
#include "shell/screens.h"

namespace shell {
namespace {

using Kind = platform::Message::Kind;

void escape(Game& game) {
  switch (game.screenState) {
    case kPlaying:
      if (watching(game)) {
        exitAction(game);
        break;
      }
      endRecordedRun(game);
      if (game.world.customMode) {
        game.screenState = kCustomGameScreen;
      } else {
        game.world.bannerUntil = platform::ticksMs() + 3000000u;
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

void keyDown(Game& game, int key) {
  if (game.screenState == kNameEntryScreen) nameFieldKeyDown(game, key);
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

// Virtual position of the HUD test: truncated, on the options' screen size.
void hudVirtual(const Game& game, int& vx, int& vy) {
  const int w = game.options.width > 0 ? game.options.width : 1;
  const int h = game.options.height > 0 ? game.options.height : 1;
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
      keyDown(game, m.key);
      break;
    case Kind::KeyUp:
      if (m.key == platform::vk::Shift) game.input.shiftHeld = 0;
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
    case Kind::Quit:
      break;
  }
}

void edgeScroll(Game& game) {
  if (game.timing.frameTimeMs < game.world.bannerUntil) return;
  gameplay::OrbitCamera& camera = game.world.camera;
  const float rate = float(50.0 / game.timing.framesPerSecond);
  const InputState& in = game.input;
  if (in.mouseX < 5) {
    camera.angle += 1.5f * rate;
    if (camera.angle > 360.0f) camera.angle = 0.0f;
  }
  if (in.mouseX > game.options.width - 5) {
    camera.angle -= 1.5f * rate;
    if (camera.angle < 0.0f) camera.angle = 360.0f;
  }
  if (in.mouseY < 5 && camera.heightFactor > 0.0f) camera.heightFactor -= 0.25f * rate;
  if (in.mouseY > game.options.height - 5 && camera.heightFactor < 15.5f) {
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

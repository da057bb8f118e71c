// The window procedure: messages into input state, camera steps, screen changes and clicks.
#include "shell/input.h"

#include <cstdlib>

#include "shell/camera_input.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/play_rules.h"
#include "shell/screen_table.h"
#include "shell/viewport.h"

namespace shell {
namespace {

using Kind = platform::Message::Kind;

// Letters map onto consecutive key codes from LetterA, so 'F' gives LetterA + 5.
constexpr int letterKey(char c) { return platform::vk::LetterA + (c - 'A'); }

// One bit per arrow lets several be held at once. Any other key gives 0, so clearing its bit on
// KeyUp changes nothing.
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

void keyDown(Game& game, const platform::Message& m) {
  const int key = m.key;
  // Alt+Enter is handled before the screen sees the key, and a held key's repeats do not toggle
  // fullscreen again.
  if (key == platform::vk::Return && m.alt) {
    if (!m.repeat) toggleFullscreen(game);
    return;
  }
  // The current screen's key handler goes first; the shared keys below run only when it returns
  // false.
  if (currentScreen(game).key(game, key, m.repeat)) return;
  switch (key) {
    case platform::vk::Shift:
      game.input.shiftHeld = 1;
      break;
    case platform::vk::Escape:
      currentScreen(game).escape(game);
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
}

}  // namespace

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
      // Each KeyUp clears that key's arrow bit, if it has one, so a released arrow stops moving
      // the camera.
      if (m.key == platform::vk::Shift) game.input.shiftHeld = 0;
      game.input.arrowKeysHeld &= uint8_t(~arrowKeyBit(m.key));
      if (m.key == letterKey('F')) game.playClock.fastForward = false;
      break;
    case Kind::MouseMove:
      if (game.input.rightHeld && currentScreen(game).scene) {
        InputState& in = game.input;
        const int dx = m.x - in.rightDownX, dy = m.y - in.rightDownY;
        // The press point is the anchor. A press at (100, 100) moved to (104, 103) is still a
        // click, while (106, 100) gives dx 6 and starts a drag.
        if (!in.rightDragging && (std::abs(dx) >= kDragPixels || std::abs(dy) >= kDragPixels)) in.rightDragging = true;
        if (in.rightDragging) {
          panBy(game, dx, dy);
          // The anchor follows the pointer, so each panBy gets only the step since the last move.
          in.rightDownX = m.x;
          in.rightDownY = m.y;
        }
      }
      game.input.mouseX = m.x;
      game.input.mouseY = m.y;
      // The widgets get the position cut to 16 bits.
      game.input.widgetMouseX = int16_t(m.x);
      game.input.widgetMouseY = int16_t(m.y);
      break;
    case Kind::LeftDown:
      game.input.leftButtonHeld = 1;
      break;
    case Kind::LeftUp:
      // The position is updated first, so the screen's pointer handler sees where the button was
      // released.
      game.input.mouseX = m.x;
      game.input.mouseY = m.y;
      currentScreen(game).pointer(game);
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
      // The wheel zooms only on screens that show the scene; zoomedDistance gets the current
      // distance and the wheel value carried in m.key.
      if (currentScreen(game).scene) game.world.camera.distance = zoomedDistance(game.world.camera.distance, m.key);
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

}  // namespace shell

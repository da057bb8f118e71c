#include "shell/playing_screen.h"

#include "platform/platform.h"
#include "render/hud.h"
#include "shell/camera_input.h"
#include "shell/game.h"
#include "shell/pause_menu.h"
#include "shell/play.h"
#include "shell/play_overlays.h"
#include "shell/replay_viewer.h"
#include "shell/resources.h"

namespace shell {
namespace {

namespace vk = platform::vk;

constexpr int letterKey(char c) { return vk::LetterA + (c - 'A'); }

bool key(Game& game, int key, bool repeat) {
  // A card, panel or menu over the level takes the keys first. A held key's repeats act
  // on no overlay: Enter held on the results panel would also take the next card away.
  if (game.overlays.shown != PlayOverlay::None && repeat) return true;
  if (overlayKeyDown(game, key)) return true;
  if (overviewKey(game, key, repeat)) return true;
  // Letters mean nothing else while playing.
  if (key == letterKey('P') && !repeat) togglePause(game);
  if (key == letterKey('F')) game.playClock.fastForward = true;
  if (key == letterKey('R') && !repeat && !takeOverAgain(game)) restartLevel(game);
  return false;
}

void pointer(Game& game) {
  if (overlayLeftUp(game)) {
    game.input.leftButtonHeld = 0;
    return;
  }
  hudRelease(game);
}

}  // namespace

const Screen kPlayingRow = {
    "playing",
    enterScene,
    noScreenWork,
    playingFrame,
    noScreenWork,
    key,
    pointer,
    noScreenWork,
    // The level holds still under the pause menu; ending the run is one of its choices.
    openPauseMenu,
    nullptr,
    true,
};

void hudRelease(Game& game) {
  int vx = 0, vy = 0;
  hudVirtual(game, vx, vy);
  const render::ScreenRect& map = render::kOverviewButton;
  const bool onMapButton = vx >= map.x0 && vx < map.x1 && vy >= map.y0 && vy < map.y1;
  if (onMapButton) game.world.camera.overview = !game.world.camera.overview;
  else pickCell(game, true);
  cameraButtonRelease(game);
  game.input.widgetMouseX = int16_t(game.input.mouseX);
  game.input.widgetMouseY = int16_t(game.input.mouseY);
  game.input.leftButtonHeld = 0;
}

bool overviewKey(Game& game, int key, bool repeat) {
  if (key != vk::Tab || repeat) return false;
  game.world.camera.overview = !game.world.camera.overview;
  return true;
}

void enterScene(Game& game) {
  releaseMenuPictures(game);
  releaseLogoPicture(game);
}

}  // namespace shell

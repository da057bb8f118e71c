#include "shell/play_rules.h"

#include <array>

#include "platform/platform.h"
#include "render/camera.h"
#include "render/picking.h"
#include "render/scene.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/level_card.h"
#include "shell/replays.h"
#include "shell/screen.h"
#include "shell/start_pose.h"
#include "shell/status_lines.h"

namespace shell {

// The listener follows the eye, looking at the grid's corner as the camera does.
void placeListener(Game& game, const std::array<float, 3>& eye) {
  game.audio.setListenerPosition(eye[0], eye[1], eye[2]);
  game.audio.setListenerVelocity(0, 0, 0);
  game.audio.setListenerOrientation(1.8f, 0, 1.8f, 0, 1, 0);
}


void startPlay(Game& game, const gameplay::LevelRequest& request, uint32_t nowMs) {
  if (!request) return;
  gameplay::Events events;
  loadLevel(game, request, nowMs, events);
  applyEvents(game, events);
}

void applyEvents(Game& game, const gameplay::Events& events) {
  // While a replay is watched the screen stays on it.
  const bool screensChange = !watching(game);
  for (const gameplay::Event& e : events) {
    switch (e.type) {
      case gameplay::EventType::LevelStarted:
        // Clicks picked on the previous map mean nothing on this one, nor does its arrow
        // under the pointer.
        game.pendingClicks.clear();
        game.hover.valid = false;
        render::levelStarted(game.scene);
        // Every car and the jail in view from the first frame, as near the player's pose as that allows.
        game.world.camera = fittedStartPose(game.world.map, game.world.camera);
        goToScreen(game, kPlaying);
        levelStartedForOverlays(game);
        reportLevelStart(game);
        break;
      case gameplay::EventType::ArrowTurned:
        ++game.overlays.run.clicks;
        break;
      case gameplay::EventType::CampaignOver:
        // A stand-alone run from a replay is no campaign game: its panel stays.
        if (screensChange && !game.replays.takeOver.standAlone) {
          game.overlays.nameEntryFor = NameEntryFor::Score;
          goToScreen(game, kNameEntryScreen);
        }
        break;
      case gameplay::EventType::CustomOver:
        // A run started on a map ends with the map; the menus are not part of it.
        if (!screensChange) break;
        if (!game.mapFile.empty()) exitAction(game);
        else goToScreen(game, kCustomGameScreen);
        break;
      case gameplay::EventType::Siren:
        playSirenSound(game);
        break;
      case gameplay::EventType::Shot:
        render::startHitSpray(game.scene, e);
        playGunfireSound(game, e.worldX, e.worldZ);
        break;
      default:
        break;
    }
  }
}

uint32_t gameClockNow(const Game& game) { return gameClockAt(game.playClock, platform::ticksMs()); }

void restartLevel(Game& game) {
  if (game.screenState != kPlaying) return;
  // At the game clock of the frame last drawn: the restart comes between two frames. A
  // paused game stays paused on the new start.
  const uint32_t now = game.timing.frameTimeMs;
  // The abandoned run is kept as left with the world as the player left it, before the
  // restart resets score and counters.
  endRecordedRun(game);
  // The same level again keeps the pose the player chose.
  const gameplay::OrbitCamera camera = game.world.camera;
  startPlay(game, gameplay::restartLevel(game.world, now), now);
  if (game.screenState == kPlaying) game.world.camera = camera;
}

void togglePause(Game& game) {
  if (game.screenState == kPlaying) game.playClock.pauseToggled = !game.playClock.pauseToggled;
}

void leavePlay(Game& game) {
  resumeClock(game.playClock, platform::ticksMs());
  game.playClock.pauseToggled = false;
}

void pickCell(Game& game, bool forward) {
  // A watched replay takes its clicks from the recording only. A paused game turns the
  // arrow in the frame's paused step; a card or menu holding the clock takes the click.
  if (game.screenState != kPlaying || watching(game) || game.playClock.held) return;
  if (game.overlays.shown != PlayOverlay::None) return;
  // While the banner shows, by the clock of the last frame, nothing is picked (and the
  // step ignores any click by its own clock).
  if (game.timing.frameTimeMs < game.world.bannerUntil) return;
  // The pick pass sets the camera up as a frame does, the listener with it.
  placeListener(game, render::eyePosition(game.world.camera));
  if (const auto cell =
          render::pickArrowCell(game.world.map, game.world.camera, game.input.mouseX, game.input.mouseY)) {
    game.pendingClicks.push_back({cell->x, cell->y, forward});
  }
}

}  // namespace shell

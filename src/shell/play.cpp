#include "shell/play.h"

#include <utility>

#include "platform/platform.h"
#include "render/camera.h"
#include "render/hud.h"
#include "render/picking.h"
#include "render/scene.h"
#include "render/screens.h"
#include "shell/app.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/level_loading.h"
#include "shell/replays.h"

namespace shell {

namespace {

// The listener follows the eye, looking at the grid's corner as the camera does.
void placeListener(Game& game, const std::array<float, 3>& eye) {
  game.audio.setListenerPosition(eye[0], eye[1], eye[2]);
  game.audio.setListenerVelocity(0, 0, 0);
  game.audio.setListenerOrientation(1.8f, 0, 1.8f, 0, 1, 0);
}

}  // namespace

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
        // Clicks picked on the previous map mean nothing on this one.
        game.pendingClicks.clear();
        render::levelStarted(game.scene);
        game.screenState = kPlaying;
        break;
      case gameplay::EventType::CampaignOver:
        if (screensChange) game.screenState = kNameEntryScreen;
        break;
      case gameplay::EventType::CustomOver:
        if (screensChange) game.screenState = kCustomGameScreen;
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

void playingFrame(Game& game) {
  if (watching(game)) {
    watchingFrame(game);
    return;
  }
  beginPlayingFrame(game);
  playFrame(game, game.timing.frameTimeMs, game.timing.timeScale);
}

const gameplay::FrameResult& playFrame(Game& game, uint32_t nowMs, float timeScale) {
  gameplay::World& world = game.world;
  game.timing.frameTimeMs = nowMs;
  game.timing.timeScale = timeScale;

  gameplay::FrameInput& input = game.frameInput;
  input.nowMs = nowMs;
  input.timeScale = timeScale;
  input.clicks.clear();
  std::swap(input.clicks, game.pendingClicks);
  gameplay::FrameResult& result = game.frameResult;
  if (watchedReplayOver(game)) {
    result = gameplay::FrameResult{};
  } else {
    gameplay::stepFrame(world, input, result);
    recordStep(game, input, result);
    // A watched replay ends with its level: nothing more is loaded.
    if (!watching(game)) loadLevel(game, result.next, nowMs, result.events);
  }
  applyEvents(game, result.events);

  edgeScroll(game);
  placeListener(game, render::drawPlayingScene(game.scene, world, game.textures, game.options.particles != 0,
                                               game.timing.framesPerSecond));
  render::drawHudOverlay(game.textures.interfaceTextures[render::kHudTexture], game.textures.hudParts,
                         *game.scene.hoverFountain,
                         game.scene.particles, game.options.particles != 0, game.timing.framesPerSecond);
  render::drawHudText(game.fonts.font2, world.escapedCount, world.targetCount, world.campaignLevel, world.score);
  render::drawCursor(game.textures, game.input.mouseX, game.input.mouseY, game.options.width, game.options.height,
                     0.3f, 0.3f, 1.0f);
  if (nowMs < world.bannerUntil) render::drawBanner(game.fonts.font, world.bannerText);
  game.window.swapBuffers();
  hoverTestCameraButtons(game);
  return result;
}

void pickCell(Game& game, bool forward) {
  // A watched replay takes its clicks from the recording only.
  if (game.screenState != kPlaying || watching(game)) return;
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

#include "shell/play.h"

#include <optional>
#include <utility>

#include "gameplay/route.h"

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
#include "shell/level_card.h"
#include "shell/play_overlays.h"
#include "shell/replay_viewer.h"
#include "shell/replays.h"
#include "shell/results_panel.h"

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
        // Clicks picked on the previous map mean nothing on this one, nor does its arrow
        // under the pointer.
        game.pendingClicks.clear();
        game.hover.valid = false;
        render::levelStarted(game.scene);
        game.screenState = kPlaying;
        levelStartedForOverlays(game);
        break;
      case gameplay::EventType::ArrowTurned:
        ++game.overlays.run.clicks;
        break;
      case gameplay::EventType::CampaignOver:
        if (screensChange) game.screenState = kNameEntryScreen;
        break;
      case gameplay::EventType::CustomOver:
        // A run started on a map ends with the map; the menus are not part of it.
        if (!screensChange) break;
        if (!game.mapFile.empty()) exitAction(game);
        else game.screenState = kCustomGameScreen;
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

uint32_t gameClockNow(const Game& game) { return gameClockAt(game.playClock, platform::ticksMs()); }

namespace {

// One step of the world at the game clock nowMs, with the clicks picked since the last
// step; its events are applied and added to the frame's. A paused step only turns arrows.
void stepWorld(Game& game, uint32_t nowMs, float timeScale, bool paused = false) {
  gameplay::FrameInput& input = game.frameInput;
  input.nowMs = nowMs;
  input.timeScale = timeScale;
  // A watched replay's drawn frame may be one of the run's paused turns.
  input.paused = paused || (watching(game) && game.replays.watch.framePaused);
  input.clicks.clear();
  std::swap(input.clicks, game.pendingClicks);
  gameplay::FrameResult& result = game.stepResult;
  if (watchedReplayOver(game)) {
    result = gameplay::FrameResult{};
  } else {
    const gameplay::OrbitCamera cameraBefore = game.world.camera;
    gameplay::stepFrame(game.world, input, result);
    recordStep(game, input, result);
    // A watched replay ends with its level: nothing more is loaded. In play the results
    // panel holds what follows until the player chooses.
    if (!watching(game) && result.end != gameplay::LevelEnd::None)
      openResultsPanel(game, result, cameraBefore, result.events);
  }
  applyEvents(game, result.events);
  game.frameSteps.push_back(input);
  gameplay::FrameResult& frame = game.frameResult;
  frame.events.insert(frame.events.end(), result.events.begin(), result.events.end());
  frame.end = result.end;
  frame.next = result.next;
}

// The arrow under the pointer, picked again only when the pointer, the camera or the
// window has changed, or a level has started since.
std::optional<render::PickedCell> hoveredArrow(Game& game) {
  HoverPick& h = game.hover;
  if (!game.fullscreen && game.input.pointerOutside) return std::nullopt;
  const gameplay::OrbitCamera& c = game.world.camera;
  const bool same = h.valid && h.mouseX == game.input.mouseX && h.mouseY == game.input.mouseY &&
                    h.width == game.clientWidth && h.height == game.clientHeight && h.camera == c;
  if (!same) {
    h.valid = true;
    h.mouseX = game.input.mouseX;
    h.mouseY = game.input.mouseY;
    h.width = game.clientWidth;
    h.height = game.clientHeight;
    h.camera = c;
    h.cell = render::pickArrowCell(game.world.map, c, h.mouseX, h.mouseY);
  }
  return h.cell;
}

}  // namespace

const gameplay::FrameResult& playFrame(Game& game, uint32_t realNowMs, float timeScale) {
  gameplay::World& world = game.world;
  const FrameClock clock = advanceClock(game.playClock, realNowMs, timeScale);
  game.timing.frameTimeMs = clock.nowMs;
  game.timing.timeScale = timeScale;

  game.frameSteps.clear();
  gameplay::FrameResult& result = game.frameResult;
  result.events.clear();
  result.end = gameplay::LevelEnd::None;
  result.next = gameplay::LevelRequest{};
  // A step that leaves the playing state (the campaign or the map run is over) is the last.
  // A step that opens the results panel is the last as well.
  for (int i = 0; i < clock.steps && game.screenState == kPlaying && game.overlays.shown == PlayOverlay::None; ++i)
    stepWorld(game, clock.stepMs[static_cast<size_t>(i)], timeScale);
  // Clicks made while paused turn their arrows now, as a step that takes no time (at the
  // clock of the last step), so the replay keeps them where they were made.
  if (clock.steps == 0 && !game.pendingClicks.empty() && game.screenState == kPlaying &&
      game.overlays.shown == PlayOverlay::None && !watching(game))
    stepWorld(game, game.frameInput.nowMs, game.frameInput.timeScale, true);

  edgeScroll(game);
  moveCameraByKeys(game);
  std::optional<gameplay::RoutePreview> preview;
  if (const auto arrow = hoveredArrow(game)) preview = gameplay::previewRouteThrough(world, arrow->x, arrow->y);
  render::RouteMarks marks;
  if (preview) marks = {preview->route.cells, preview->colour};
  // A paused game holds its sprays and bursts where they are.
  const double effectsRate = game.playClock.paused ? 0.0 : game.timing.framesPerSecond;
  placeListener(game, render::drawPlayingScene(game.scene, world, game.textures, game.options.particles != 0,
                                               effectsRate, preview ? &marks : nullptr));
  render::drawHudOverlay(game.textures.interfaceTextures[render::kHudTexture], game.textures.hudLayout,
                         *game.scene.hoverFountain,
                         game.scene.particles, game.options.particles != 0, game.timing.framesPerSecond);
  render::drawHudText(game.fonts.font2, world.escapedCount, world.targetCount, hudLevelNumber(game), world.score);
  render::drawOverviewButton(game.fonts.font2, world.camera.overview);
  if (clock.fast) render::drawFastForwardMark(game.fonts.font2);
  const bool overlay = game.overlays.shown != PlayOverlay::None || (watching(game) && viewerOverlayShown(game));
  const bool banner = clock.nowMs < world.bannerUntil && !overlay;
  if (banner) render::drawBanner(game.fonts.font, world.bannerText);
  if (game.playClock.paused && !overlay) render::drawPausedNotice(game.fonts.font, banner);
  drawOverlays(game);
  if (watching(game)) drawViewerBar(game);
  int width = 0, height = 0;
  mouseSpace(game, width, height);
  render::drawCursor(game.textures, game.input.mouseX, game.input.mouseY, width, height, 0.3f, 0.3f, 1.0f);
  game.window.swapBuffers();
  hoverTestCameraButtons(game);
  return result;
}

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

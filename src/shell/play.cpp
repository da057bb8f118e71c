#include "shell/play.h"

#include <optional>
#include <string_view>
#include <utility>

#include "gameplay/route.h"

#include "platform/platform.h"
#include "render/camera.h"
#include "render/hud.h"
#include "render/overview_marks.h"
#include "render/picking.h"
#include "render/scene.h"
#include "render/screens.h"
#include "shell/viewport.h"
#include "shell/camera_input.h"
#include "shell/frame_timing.h"
#include "shell/game.h"
#include "shell/screen.h"
#include "shell/hooks.h"
#include "shell/level_loading.h"
#include "shell/level_card.h"
#include "shell/play_overlays.h"
#include "shell/replay_viewer.h"
#include "shell/replays.h"
#include "shell/results_panel.h"
#include "shell/status_lines.h"

namespace shell {

void playingFrame(Game& game) {
  if (watching(game)) {
    watchingFrame(game);
    return;
  }
  beginPlayingFrame(game);
  playFrame(game, game.timing.frameTimeMs, game.timing.timeScale);
}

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
    reportLevelEnd(result.end);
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
  render::drawHudText(game.fonts.font2, world.escapedCount, world.targetCount, hudLevelLabel(game), world.score);
  render::drawOverviewButton(game.fonts.font2, world.camera.overview);
  if (clock.fast) render::drawFastForwardMark(game.fonts.font2);
  const bool overlay = game.overlays.shown != PlayOverlay::None || (watching(game) && viewerOverlayShown(game));
  const bool banner = clock.nowMs < world.bannerUntil && !overlay;
  const bool pausedNotice = game.playClock.paused && !overlay;
  const std::string bannerText = banner ? bannerShown(game) : std::string();
  if (world.camera.overview) {
    // Beside the maze, where they hide none of its lanes.
    render::drawOverviewNotices(game.fonts.font, world.camera, bannerText, pausedNotice);
  } else {
    if (banner) render::drawBanner(game.fonts.font, bannerText);
    if (pausedNotice) render::drawPausedNotice(game.fonts.font, banner);
  }
  drawOverlays(game);
  if (watching(game)) drawViewerBar(game);
  int width = 0, height = 0;
  mouseSpace(game, width, height);
  render::drawCursor(game.textures, game.input.mouseX, game.input.mouseY, width, height, 0.3f, 0.3f, 1.0f);
  game.window.swapBuffers();
  hoverTestCameraButtons(game);
  return result;
}

namespace {

// At most this many recorded frames are stepped between two drawn ones.
constexpr int kMaxUndrawnFrames = 1000;

}  // namespace

namespace {

// Paused, on the card, or the recording has run out: the world and its clock stay as
// they are and its effects hold still; the camera still moves.
void drawStill(Game& game) {
  const ReplayWatch& w = game.replays.watch;
  beginPlayingFrame(game);
  if (w.paused || watchedCardShowing(game)) {
    game.playClock.paused = true;
    game.playClock.pausedAtMs = watchedClock(game);
  }
  playFrame(game, watchedClock(game), game.timing.timeScale);
  // A still picture needs no more than a screen's refresh of drawing.
  platform::sleepMs(10);
}

}  // namespace

void watchingFrame(Game& game) {
  ReplayWatch& w = game.replays.watch;
  const gameplay::Replay& r = w.replay;
  const uint32_t real = platform::ticksMs();
  if (!w.paced) {
    w.paced = true;
    w.lastRealMs = real;
    w.playMs = 0;
    if (r.frames() == 0) showWatchedEnding(game);
  }
  const uint32_t elapsed = real - w.lastRealMs;
  w.lastRealMs = real;
  if (watchedCardShowing(game)) {
    // The card first, for its time at the chosen speed; '.' while paused goes on to the
    // first frame at once. The recorded frames' pace starts when it has gone.
    if (w.paused && w.stepsAsked > 0) w.cardDone = true;
    else if (!w.paused) w.cardMs += uint64_t{elapsed} * uint64_t(std::max(1, w.speed));
    if (w.cardMs >= kWatchedCardMs) w.cardDone = true;
    if (!w.cardDone) {
      drawStill(game);
      return;
    }
  } else if (!w.paused) w.playMs = std::min<uint64_t>(w.playMs + uint64_t{elapsed} * uint64_t(std::max(1, w.speed)), w.pacedLengthMs);
  const bool stepping = w.paused && w.stepsAsked > 0 && w.frame < r.frames();
  if (!w.paused || w.frame >= r.frames()) w.stepsAsked = 0;
  if (stepping) --w.stepsAsked;
  // The clock never runs behind the recording: a paused viewer holds the world where it is.
  game.playClock = PlayClock{};
  if (w.frame < r.frames() && (!w.paused || stepping)) {
    // Never faster than the chosen speed: a frame waits for its time since the first one
    // (each recorded step at most a second).
    const auto nextDue = [&] { return w.dueMs + pacedStepMs(r.clock[w.frame], r.clock[w.frame + 1]); };
    if (!stepping && w.playMs < w.dueMs) {
      platform::sleepMs(1);
      return;
    }
    // Never slower either: frames whose time has passed are stepped without being drawn.
    gameplay::FrameInput recorded;
    for (int skipped = 0; !stepping && skipped < kMaxUndrawnFrames && w.frame + 1 < r.frames() && w.playMs >= nextDue();
         ++skipped) {
      w.dueMs = nextDue();
      gameplay::replayFrameInput(r, w.frame++, w.nextClick, recorded);
      gameplay::stepFrame(game.world, recorded, game.frameResult);
      applyEvents(game, game.frameResult.events);
    }
    beginPlayingFrame(game);
    gameplay::replayFrameInput(r, w.frame, w.nextClick, recorded);
    game.pendingClicks = recorded.clicks;
    w.framePaused = recorded.paused;
    playFrame(game, recorded.nowMs, recorded.timeScale);
    w.framePaused = false;
    if (stepping) w.playMs = w.dueMs;
    if (w.frame + 1 < r.frames()) w.dueMs = nextDue();
    if (++w.frame == r.frames()) showWatchedEnding(game);
    return;
  }
  drawStill(game);
}

}  // namespace shell

#include "shell/replay_viewer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gameplay/step.h"
#include "platform/platform.h"
#include "render/flat_canvas.h"
#include "render/font.h"
#include "render/scene.h"
#include "shell/viewport.h"
#include "shell/game.h"
#include "shell/screen.h"
#include "shell/play_rules.h"
#include "shell/level_card.h"
#include "shell/overlay_parts.h"
#include "shell/results_view.h"
#include "shell/take_over.h"

namespace shell {
namespace {

namespace vk = platform::vk;

constexpr int letterKey(char c) { return vk::LetterA + (c - 'A'); }

uint64_t frameTime(const gameplay::Replay& r, size_t frame) {
  return frame > 0 && frame <= r.frames() ? r.clock[frame - 1] - r.clock[0] : 0;
}

uint64_t lengthOf(const gameplay::Replay& r) { return r.frames() ? r.clock.back() - r.clock.front() : 0; }

}  // namespace

int nextViewerSpeed(int speed) {
  const auto* at = std::find(std::begin(kViewerSpeeds), std::end(kViewerSpeeds), speed);
  if (at == std::end(kViewerSpeeds) || at + 1 == std::end(kViewerSpeeds)) return kViewerSpeeds[0];
  return *(at + 1);
}

size_t barFrameAt(int vx, size_t frames) {
  const ViewerBar b = kViewerBar;
  const double share = std::clamp(double(vx - b.x0) / double(b.x1 - b.x0), 0.0, 1.0);
  return static_cast<size_t>(std::lround(share * double(frames)));
}

size_t seekStepFrame(const gameplay::Replay& r, size_t frame, bool forward) {
  const size_t n = r.frames();
  if (n == 0) return 0;
  frame = std::min(frame, n);
  const uint64_t now = frameTime(r, frame);
  if (forward) {
    const uint64_t target = now + kSeekStepMs;
    size_t f = frame;
    while (f < n && frameTime(r, f) < target) ++f;
    return f;
  }
  if (now <= kSeekStepMs) return 0;
  const uint64_t target = now - kSeekStepMs;
  size_t f = frame;
  while (f > 0 && frameTime(r, f) > target) --f;
  return f;
}

std::string playbackTime(uint64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu.%llu", static_cast<unsigned long long>(ms / 60000),
                static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms / 100 % 10));
  return text;
}

void openReplayViewer(Game& game, WatchReturn back, const std::string& title) {
  ReplayWatch& w = game.replays.watch;
  w.back = back;
  w.title = title;
  if (back != WatchReturn::Quit) {
    w.savedWorld = game.world;
    w.savedClock = game.playClock;
    w.savedScreen = game.screenState;
    // The watched level's start notes its own run; the panel's comes back with Escape.
    w.savedRun = game.overlays.run;
  }
  game.playClock = PlayClock{};
  startWatching(game);
}

void leaveReplayViewer(Game& game) {
  ReplayWatch& w = game.replays.watch;
  if (w.back == WatchReturn::Quit || !w.savedWorld) {
    exitAction(game);
    return;
  }
  w.active = false;
  game.world = std::move(*w.savedWorld);
  w.savedWorld.reset();
  game.overlays.run = w.savedRun;
  game.playClock = w.savedClock;
  game.pendingClicks.clear();
  game.hover.valid = false;
  // The level on screen before (a results panel's) must be drawn afresh.
  render::levelStarted(game.scene);
  if (w.back == WatchReturn::ResultsPanel) {
    // The level as it ended, under its panel; the clock stays held there.
    goToScreen(game, kPlaying);
    game.overlays.shown = PlayOverlay::Results;
    return;
  }
  goToScreen(game, w.back == WatchReturn::ReplaysScreen ? kReplaysScreen : w.savedScreen);
}

void seekReplay(Game& game, size_t frame) {
  ReplayWatch& w = game.replays.watch;
  const gameplay::Replay& r = w.replay;
  frame = std::min(frame, r.frames());
  gameplay::World& world = game.world;
  const gameplay::OrbitCamera camera = world.camera;
  const int16_t cameraSetting = world.cameraSetting;
  gameplay::Events events;
  if (!gameplay::startReplayWorld(r, world, events)) return;
  world.camera = camera;
  world.cameraSetting = cameraSetting;
  // Only the level's start reaches the scene: the sounds and sprays of the skipped
  // frames are not played again.
  render::levelStarted(game.scene);
  game.pendingClicks.clear();
  game.hover.valid = false;
  size_t nextClick = 0;
  gameplay::FrameInput input;
  gameplay::FrameResult result;
  int clicks = 0;  // arrows turned, as the results panel counts them
  for (size_t f = 0; f < frame; ++f) {
    gameplay::replayFrameInput(r, f, nextClick, input);
    gameplay::stepFrame(world, input, result);
    for (const gameplay::Event& e : result.events) clicks += e.type == gameplay::EventType::ArrowTurned;
  }
  game.overlays.run.clicks = clicks;
  // Back at the level's start the card shows again, as it did there.
  w.cardDone = frame > 0;
  w.cardMs = 0;
  w.endedOnPanel = false;
  w.frame = frame;
  w.nextClick = nextClick;
  // Playback stands at the last stepped frame; the next one is due a paced step later.
  w.playMs = frame > 0 ? pacedOffsetMs(r, frame - 1) : 0;
  w.dueMs = pacedOffsetMs(r, frame);
  w.paced = true;
  w.lastRealMs = platform::ticksMs();
  // The end as the viewer shows it when it plays there.
  if (frame == r.frames()) showWatchedEnding(game);
}

bool takeOverAgain(Game& game) {
  TakeOverState& t = game.replays.takeOver;
  if (!t.standAlone || !t.source || t.frame >= t.source->frames()) return false;
  endRecordedRun(game);
  ReplayWatch& w = game.replays.watch;
  w.replay = *t.source;
  w.active = true;
  // Taken over from its own run's panel: the stand-alone run keeps the menus it came from.
  w.back = WatchReturn::ResultsPanel;
  w.savedWorld.reset();
  w.paused = true;
  w.speed = 1;
  w.stepsAsked = 0;
  game.overlays.shown = PlayOverlay::None;
  startWatching(game);
  seekReplay(game, t.frame);
  w.cardDone = true;  // at frame 0 too: the moment is the level's start, after its card
  return takeOverWatchedReplay(game);
}

bool viewerKeyDown(Game& game, int key, bool repeat) {
  ReplayWatch& w = game.replays.watch;
  if (key == letterKey('P') || key == vk::Space) {
    if (!repeat) w.paused = !w.paused;
    return true;
  }
  if (key == letterKey('F')) {
    if (!repeat) w.speed = nextViewerSpeed(w.speed);
    return true;
  }
  if (key == vk::Period) {
    if (w.paused && w.stepsAsked < 1000) ++w.stepsAsked;
    return true;
  }
  if (key == vk::Left || key == vk::Right) {
    seekReplay(game, seekStepFrame(w.replay, w.frame, key == vk::Right));
    return true;
  }
  if (key == vk::Home || key == vk::End) {
    seekReplay(game, key == vk::Home ? 0 : w.replay.frames());
    return true;
  }
  if (key == vk::Return) {
    if (!repeat) takeOverWatchedReplay(game);
    return true;
  }
  return false;
}

bool viewerClick(Game& game) {
  int w = 0, h = 0;
  mouseSpace(game, w, h);
  if (w <= 0 || h <= 0) return false;
  const int vx = int(double(game.input.mouseX) / w * 1024.0);
  const int vy = int(double(game.input.mouseY) / h * 768.0);
  if (canTakeOver(game) && playFromHereButton().contains(vx, vy)) {
    takeOverWatchedReplay(game);
    return true;
  }
  const ViewerBar b = kViewerBar;
  // The bar's own height and a little around it answer.
  if (vy < b.y0 - 6 || vy > b.y1 + 6 || vx < b.x0 - 6 || vx > b.x1 + 6) return false;
  seekReplay(game, barFrameAt(vx, game.replays.watch.replay.frames()));
  return true;
}

bool viewerOverlayShown(const Game& game) {
  return watchedCardShowing(game) || (watchedReplayOver(game) && game.replays.watch.endedOnPanel);
}

void drawViewerBar(Game& game) {
  const ReplayWatch& w = game.replays.watch;
  // What the player saw over the level at these points of the run: its card before the
  // first frame, the results panel after the last.
  if (watchedCardShowing(game)) drawLevelCardPanel(game, false);
  else if (watchedReplayOver(game) && w.endedOnPanel) drawResultsPanel(game, w.ending, false);
  const gameplay::Replay& r = w.replay;
  const ViewerBar b = kViewerBar;
  const size_t frames = r.frames();
  const double share = frames ? double(std::min(w.frame, frames)) / double(frames) : 1.0;
  const float fill = float(b.x0 + share * (b.x1 - b.x0));
  {
    const render::FlatCanvas canvas;
    canvas.grey(0.12f);
    canvas.quad(float(b.x0 - 104), float(kViewerBarTop), float(b.x1 + 8), float(b.y1 + 8));
    canvas.grey(0.3f);
    canvas.quad(float(b.x0), float(b.y0), float(b.x1), float(b.y1));
    canvas.grey(0.75f);
    canvas.quad(float(b.x0), float(b.y0), fill, float(b.y1));
    canvas.grey(1.0f);
    canvas.quad(fill - 2.0f, float(b.y0 - 3), fill + 2.0f, float(b.y1 + 3));
  }
  const render::BitmapFont& font = game.fonts.font2;
  render::printText(font, 10, 10, "Replay", 0, 2.0f, true);
  if (!w.title.empty()) render::printText(font, 140, 18, w.title, 0, 1.0f, true);
  // The play state and speed before the track, the position and the keys above it.
  const std::string state = std::string(w.paused ? "||" : ">") + " " + std::to_string(w.speed) + "x";
  render::printText(font, b.x0 - 96, b.y0 - 1, state, 0, 1.0f, true);
  char position[96];
  std::snprintf(position, sizeof position, "%s / %s   frame %zu/%zu", playbackTime(frameTime(r, w.frame)).c_str(),
                playbackTime(lengthOf(r)).c_str(), std::min(w.frame, frames), frames);
  render::printText(font, b.x0, b.y0 - 24, position, 0, 1.0f, true);
  // The keys on the backdrop's top row, "Play from here" at its right while it can be taken.
  render::printText(font, b.x0 - 96, kViewerBarTop + 14,
                    "P pause  F speed  . step  Left/Right seek  Enter play from here  Esc back", 0, 0.8f, true);
  if (canTakeOver(game)) {
    const OverlayButton button = playFromHereButton();
    int vx = 0, vy = 0;
    virtualPointer(game, vx, vy);
    drawButton(font, button, button.contains(vx, vy));
  }
}

void startWatching(Game& game) {
  gameplay::World& world = game.world;
  const int16_t cameraSetting = world.cameraSetting;
  gameplay::Events events;
  const gameplay::Replay& replay = game.replays.watch.replay;
  gameplay::startReplayWorld(replay, world, events);
  // The card's title and hint come from the recorded map, whoever's game this was.
  game.overlays.run.meta = levelfiles::readMapMeta(replay.start.mapFile).value_or(levelfiles::MapMeta{});
  world.cameraSetting = cameraSetting;
  world.camera.distance = cameraSetting;
  applyEvents(game, events);
  game.overlays.run.playStartMs = replay.start.startMs;
  // The recorded map's own title names it: this game's campaign may hold another map
  // under the same level number.
  if (!game.overlays.run.meta.title.empty()) game.overlays.run.title = game.overlays.run.meta.title;
}

namespace {

// The clock at which the recording ended.
uint32_t lastRecordedClock(const gameplay::Replay& r) { return r.frames() ? r.clock.back() : r.start.startMs; }

}  // namespace

// When the recording has run out, a level won or lost shows the results panel it ended
// on (from the world as the last step left it, as in play) and a level left a banner
// saying so, until the viewer leaves; the HUD shows the level that was played (a won
// level has already counted on to the next one).
void showWatchedEnding(Game& game) {
  ReplayWatch& w = game.replays.watch;
  const gameplay::Replay& r = w.replay;
  w.endedOnPanel = r.result.end == gameplay::ReplayEnd::Won || r.result.end == gameplay::ReplayEnd::Lost;
  if (w.endedOnPanel) w.ending = levelResultsOf(game, r.result.end == gameplay::ReplayEnd::Won, lastRecordedClock(r));
  game.world.bannerText = levelName(game.overlays.run) + " " + gameplay::replayEndName(r.result.end);
  game.world.bannerUntil = lastRecordedClock(r) + 1;
  game.world.campaignLevel = r.start.campaignLevel;
}

}  // namespace shell

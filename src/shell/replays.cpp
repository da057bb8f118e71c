#include "shell/replays.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "common/safe_file.h"
#include "gameplay/level_flow.h"
#include "platform/platform.h"
#include "shell/app.h"
#include "shell/game.h"
#include "levelfiles/map_meta.h"
#include "shell/level_loading.h"
#include "shell/play_clock.h"
#include "shell/play.h"
#include "shell/results_panel.h"

namespace shell {
namespace {

namespace fs = std::filesystem;


void keepRun(Game& game, const gameplay::Replay& replay) {
  ReplayState& r = game.replays;
  const std::vector<uint8_t> bytes = gameplay::encodeReplay(replay);
  r.lastWritten = bytes.empty() ? fs::path() : writeReplay(r.folder, replay, bytes, std::time(nullptr));
  if (r.lastWritten.empty())
    game.log.logWarning("Replay not saved in %s", r.folder.string().c_str());
  else
    pruneReplays(r.folder, kKeptReplays);
  if (replay.start.customMode) return;
  // The bundle holds a header, and a length before each replay.
  const size_t grown = (r.campaignRunBytes ? r.campaignRunBytes : gameplay::kBundleHeaderBytes) + 4 + bytes.size();
  if (bytes.empty() || grown > gameplay::kMaxBundleBytes || r.campaignRun.size() >= gameplay::kMaxBundleReplays) {
    r.campaignRunWhole = false;
    return;
  }
  r.campaignRunBytes = grown;
  r.campaignRun.push_back(bytes);
}

}  // namespace

void loadLevel(Game& game, const gameplay::LevelRequest& request, uint32_t nowMs, gameplay::Events& events) {
  std::vector<uint8_t> mapFile;
  const size_t first = events.size();
  loadRequestedLevel(game.world, game.catalogue, game.log, request, nowMs, events, &mapFile);
  for (size_t i = first; i < events.size(); ++i) {
    if (events[i].type != gameplay::EventType::LevelStarted) continue;
    // Title and hint for the level card.
    game.overlays.run.meta = levelfiles::readMapMeta(mapFile).value_or(levelfiles::MapMeta{});
    endRecordedRun(game);
    game.replays.recorder.begin(game.world, std::move(mapFile), nowMs);
    game.overlays.run.playStartMs = nowMs;  // as the replay's start: one time for the run everywhere
    break;
  }
}

void recordStep(Game& game, const gameplay::FrameInput& input, const gameplay::FrameResult& result) {
  gameplay::ReplayRecorder& recorder = game.replays.recorder;
  if (!recorder.recording()) return;
  const bool campaign = game.world.customMode == 0;
  if (auto done = recorder.step(input, result, game.world)) {
    keepRun(game, *done);
  } else if (!recorder.recording() && campaign) {
    // The run grew past what a replay holds and was dropped: the campaign game has a gap.
    game.replays.campaignRunWhole = false;
  }
}

void endRecordedRun(Game& game) {
  if (auto done = game.replays.recorder.end(game.world)) keepRun(game, *done);
}

void startCampaignRun(Game& game) {
  ReplayState& r = game.replays;
  r.campaignRun.clear();
  r.campaignRunBytes = 0;
  r.campaignRunWhole = true;
}

std::vector<uint8_t> campaignRunBundle(const Game& game) {
  const ReplayState& r = game.replays;
  if (!r.campaignRunWhole || r.campaignRun.empty()) return {};
  return gameplay::encodeReplayBundle(r.campaignRun);
}

// ---- watching ---------------------------------------------------------------------

uint64_t pacedOffsetMs(const gameplay::Replay& replay, size_t frame) {
  uint64_t at = 0;
  for (size_t f = 0; f < frame && f + 1 < replay.frames(); ++f) at += pacedStepMs(replay.clock[f], replay.clock[f + 1]);
  return at;
}

bool loadReplayToWatch(Game& game, const std::string& path, std::string& error) {
  ReplayWatch& w = game.replays.watch;
  if (!gameplay::readReplayFile(path, w.replay, error)) return false;
  w.active = true;
  w.frame = 0;
  w.nextClick = 0;
  w.paced = false;
  w.dueMs = 0;
  w.pacedLengthMs = pacedOffsetMs(w.replay, w.replay.frames() ? w.replay.frames() - 1 : 0);
  w.paused = false;
  w.speed = 1;
  w.stepsAsked = 0;
  w.cardMs = 0;
  w.cardDone = false;
  w.endedOnPanel = false;
  w.back = WatchReturn::Quit;
  w.title = w.replay.start.levelName;
  return true;
}

bool watching(const Game& game) { return game.replays.watch.active; }

bool watchedReplayOver(const Game& game) {
  const ReplayWatch& w = game.replays.watch;
  return w.active && w.frame >= w.replay.frames();
}

bool watchedCardShowing(const Game& game) {
  const ReplayWatch& w = game.replays.watch;
  return w.active && w.frame == 0 && !w.cardDone && w.replay.frames() > 0;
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

// At most this many recorded frames are stepped between two drawn ones.
constexpr int kMaxUndrawnFrames = 1000;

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
  game.world.bannerText = r.start.levelName + " " + gameplay::replayEndName(r.result.end);
  game.world.bannerUntil = lastRecordedClock(r) + 1;
  game.world.campaignLevel = r.start.campaignLevel;
}

uint32_t watchedClock(const Game& game) {
  const ReplayWatch& w = game.replays.watch;
  return w.frame > 0 && w.frame <= w.replay.frames() ? w.replay.clock[w.frame - 1] : w.replay.start.startMs;
}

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

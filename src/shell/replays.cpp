#include "shell/replays.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "common/safe_file.h"
#include "common/sha1.h"
#include "gameplay/level_flow.h"
#include "platform/platform.h"
#include "shell/frame_timing.h"
#include "shell/game.h"
#include "levelfiles/map_meta.h"
#include "shell/level_loading.h"
#include "shell/play_clock.h"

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
  // A custom run won by the player (a stand-alone run began as someone's replay) may go to
  // its map's records: the map's digest is the SHA-1 of the file the run was played on.
  r.lastCustomWin.reset();
  if (replay.start.customMode && !r.takeOver.standAlone && replay.result.end == gameplay::ReplayEnd::Won &&
      !bytes.empty())
    r.lastCustomWin = CustomWin{bytes, common::sha1Hex(replay.start.mapFile.data(), replay.start.mapFile.size()),
                                replay.start.difficulty == kMapRecordsDifficulty, false};
  // A stand-alone run taken over from a replay is no part of the campaign game in play.
  if (replay.start.customMode || r.takeOver.standAlone) return;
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
    // Send run offers the run of this level or none: a run too long to record leaves no
    // win of an earlier level standing in for it.
    game.replays.lastCustomWin.reset();
    game.replays.recorder.begin(game.world, std::move(mapFile), nowMs);
    game.overlays.run.playStartMs = nowMs;  // as the replay's start: one time for the run everywhere
    break;
  }
}

void recordStep(Game& game, const gameplay::FrameInput& input, const gameplay::FrameResult& result) {
  gameplay::ReplayRecorder& recorder = game.replays.recorder;
  if (!recorder.recording()) return;
  const bool campaign = game.world.customMode == 0 && !game.replays.takeOver.standAlone;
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
  r.takeOver.standAlone = false;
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

uint32_t watchedClock(const Game& game) {
  const ReplayWatch& w = game.replays.watch;
  return w.frame > 0 && w.frame <= w.replay.frames() ? w.replay.clock[w.frame - 1] : w.replay.start.startMs;
}

}  // namespace shell

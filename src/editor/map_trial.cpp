#include "editor/map_trial.h"

#include <algorithm>

#include "editor/map_io.h"
#include "gameplay/autoplay.h"
#include "gameplay/clicks_file.h"
#include "gameplay/headless.h"
#include "gameplay/replay.h"
#include "levelfiles/map_file.h"

namespace editor {

namespace {

// Frames between two looks at the cancel flag and two progress reports.
constexpr int kFramesPerSlice = 500;

}  // namespace

levelfiles::MapData mapAsLoaded(const EditorGrid& grid, const MapSettings& settings) {
  levelfiles::MapData map;
  levelfiles::parseMapData(mapContent(grid, settings), map);
  return map;
}

TrialResult tryMap(const levelfiles::MapData& loaded, int difficulty, const TrialControl& control) {
  TrialResult result;
  result.difficulty = difficulty;
  gameplay::World w;
  w.map = loaded;
  gameplay::HeadlessStart start;
  start.startMs = kTrialStartMs;
  start.difficulty = difficulty;
  start.dyingFrames = kTrialDyingFrames;
  gameplay::Events events;
  gameplay::startHeadlessLevel(w, start, events);
  const int total = w.jailCount;
  gameplay::ReplayRecorder recorder;
  std::optional<gameplay::Replay> recorded;
  if (!control.replayMapFile.empty()) {
    w.bannerText = control.replayName;
    recorder.begin(w, control.replayMapFile, kTrialStartMs);
  }

  // The headless loop runs in slices so that a cancel is seen; its frame numbers start
  // at 0 in every slice.
  int done = 0, released = 0;
  gameplay::AutoPlayer player;
  bool cancelled = false, outOfTime = false;
  // Asked between frames and inside the planning of one.
  const auto stop = [&] {
    if (control.cancel && control.cancel->load()) cancelled = true;
    if (control.deadline && std::chrono::steady_clock::now() >= *control.deadline) outOfTime = true;
    return cancelled || outOfTime;
  };
  player.setInterrupt(stop);
  const auto input = [&](int frame, const gameplay::World& world, gameplay::FrameInput& in) {
    gameplay::fixedRateClock(kTrialStartMs, kTrialFps, done + frame, in);
    if (!control.playerClicks) return;
    if (player.interrupted() || stop()) return;  // the rest of the slice runs without planning
    for (const gameplay::ArrowClick& c : player.decide(world, in.timeScale)) in.clicks.push_back({c.x, c.y, c.forward});
  };
  const auto record = [&](int frame, const gameplay::FrameInput& in, const gameplay::FrameResult& frameResult) {
    using gameplay::EventType;
    if (recorder.recording())
      if (auto finished = recorder.step(in, frameResult, w)) recorded = std::move(finished);
    for (const gameplay::Event& e : frameResult.events) {
      if (e.type == EventType::ArrowTurned) {
        ++result.clickCount;
        result.clicks +=
            gameplay::formatClickLine({static_cast<uint32_t>(done + frame), {e.cellX, e.cellY, e.forward}});
      }
      if (e.type == EventType::Release || e.type == EventType::Escape || e.type == EventType::Death)
        result.lastEventFrame = done + frame;
    }
  };
  while (done < kTrialMaxFrames && done - result.lastEventFrame <= kTrialIdleFrames) {
    if (cancelled || outOfTime || stop()) {
      result.outcome = cancelled ? TrialOutcome::Cancelled : TrialOutcome::Undecided;
      break;
    }
    const gameplay::HeadlessRun run =
        gameplay::runHeadless(w, std::min(kFramesPerSlice, kTrialMaxFrames - done), input, record);
    if (cancelled || outOfTime) {
      // Frames after the stop were played without the player: no verdict of them counts.
      result.outcome = cancelled ? TrialOutcome::Cancelled : TrialOutcome::Undecided;
      done += run.frames;
      break;
    }
    done += run.frames;
    released += run.released;
    if (control.progress) control.progress(released, total);
    if (run.end != gameplay::LevelEnd::None) {
      result.outcome = run.end == gameplay::LevelEnd::Won ? TrialOutcome::Won : TrialOutcome::Lost;
      break;
    }
  }
  result.frame = result.outcome == TrialOutcome::Won || result.outcome == TrialOutcome::Lost ? done - 1 : done;
  result.escaped = w.escapedCount;
  result.target = w.targetCount;
  if (recorder.recording()) recorded = recorder.end(w);
  if (recorded && result.outcome != TrialOutcome::Cancelled) result.replay = gameplay::encodeReplay(*recorded);
  return result;
}

const char* difficultyName(int difficulty) {
  switch (difficulty) {
    case 1: return "easy";
    case 2: return "normal";
    case 3: return "hard";
    default: return "?";
  }
}

std::string trialTime(int frame) {
  const long long seconds = std::max(0, frame) / kTrialFps;
  const long long rest = seconds % 60;
  return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

std::string describeTrial(const TrialResult& r) {
  switch (r.outcome) {
    case TrialOutcome::Won:
      return "won in " + trialTime(r.frame) + " with " + std::to_string(r.clickCount) +
             (r.clickCount == 1 ? " click" : " clicks");
    case TrialOutcome::Lost:
      return "lost: " + std::to_string(r.escaped) + " of " + std::to_string(r.target) + " escaped at " +
             trialTime(r.frame);
    case TrialOutcome::Unfinished:
      if (r.lastEventFrame < 0 || r.frame - r.lastEventFrame > kTrialIdleFrames)
        return "not ended: nothing happens after " + trialTime(std::max(r.lastEventFrame, 0));
      return "not ended by " + trialTime(r.frame);
    case TrialOutcome::Cancelled: return "cancelled";
    case TrialOutcome::Undecided: return "undecided: no answer by " + trialTime(r.frame) + " within the time given";
  }
  return {};
}

std::string describeWithoutClicks(const TrialResult& r) {
  if (!r.withoutClicks) return {};
  switch (*r.withoutClicks) {
    case TrialOutcome::Won: return "with no clicks: won";
    case TrialOutcome::Lost: return "with no clicks: lost";
    case TrialOutcome::Unfinished: return "with no clicks: not ended";
    case TrialOutcome::Cancelled: return {};
  }
  return {};
}

}  // namespace editor

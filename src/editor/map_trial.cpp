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
// A convict that has not left its cell for this long (ten cells' walk) stands for good.
constexpr int kStuckFrames = 300;
// A loop of this many cells or fewer is a convict turning on the spot.
constexpr int kStuckCells = 4;

// What each convict did, for the verdict's reason: follows them frame by frame by their
// release number.
class ConvictWatch {
 public:
  // The convicts as a frame starts: who is shot in it follows from these, even in the
  // frame that ends the level and clears them.
  void beforeFrame(const gameplay::World& w) { before_ = w.convicts; }

  void afterFrame(const gameplay::World& w, const gameplay::Events& events, int frame) {
    size_t shots = 0;
    for (const gameplay::Event& e : events) shots += e.type == gameplay::EventType::Shot;
    // The step shoots, in their order, the living convicts whose next cell is a car of
    // another colour (and not their own car just ahead).
    for (const gameplay::Convict& c : before_) {
      if (shots == 0) break;
      if (!c.alive || c.number <= 0) continue;
      const int fx = c.prevX + c.dx, fy = c.prevY + c.dy, ax = c.x + c.dx, ay = c.y + c.dy;
      if (levelfiles::inGrid(ax, ay) && w.map.at(ax, ay).car && w.map.at(ax, ay).colour == c.colour) continue;
      if (!levelfiles::inGrid(fx, fy) || !w.map.at(fx, fy).car || w.map.at(fx, fy).colour == c.colour) continue;
      --shots;
      Seen& s = seenOf(c, frame);
      if (s.dead) continue;
      s.dead = true;
      s.deadFrame = frame;
      s.carX = fx;
      s.carY = fy;
      s.carColour = w.map.at(fx, fy).colour;
      deaths_.push_back(c.number);
    }
    for (const gameplay::Convict& c : w.convicts) {
      if (c.number <= 0 || !c.alive) continue;
      Seen& s = seenOf(c, frame);
      if (c.x == s.x && c.y == s.y) continue;
      // Going back to the cell it came from (at a wall) is no progress.
      if (c.x != s.fromX || c.y != s.fromY) s.movedSince = frame;
      s.fromX = s.x;
      s.fromY = s.y;
      s.x = c.x;
      s.y = c.y;
      // The first time it enters a cell the same way again, it walks a loop.
      if (levelfiles::inGrid(c.x, c.y) && c.dx >= -1 && c.dx <= 1 && c.dy >= -1 && c.dy <= 1) {
        const size_t state = size_t(levelfiles::cellIndex(c.x, c.y)) * 9 + size_t((c.dx + 1) * 3 + c.dy + 1);
        if (s.entered.empty()) s.entered.assign(size_t(levelfiles::kCellCount) * 9, false);
        if (s.entered[state] && s.loopFrame < 0) {
          s.loopFrame = frame;
          s.loopX = c.x;
          s.loopY = c.y;
        }
        s.entered[state] = true;
        // The cells of the loop, from where it closed.
        if (s.loopFrame >= 0) {
          if (s.loopCells.empty()) s.loopCells.assign(size_t(levelfiles::kCellCount), false);
          s.loopCellCount += !s.loopCells[size_t(levelfiles::cellIndex(c.x, c.y))];
          s.loopOutsideJail += !isProtectedCell(c.x, c.y);
          s.loopCells[size_t(levelfiles::cellIndex(c.x, c.y))] = true;
        }
      }
    }
  }

  // Lost: the death that left too few convicts to reach the target.
  TrialCause lost(int total, int target) const {
    const size_t fatal = size_t(std::max(0, total - target));
    if (fatal >= deaths_.size()) return {};
    const Seen& s = seen_[size_t(deaths_[fatal]) - 1];
    return {TrialCauseKind::Shot, deaths_[fatal], s.colour, s.carColour, s.carX, s.carY, s.deadFrame};
  }

  // Not ended: the first convict still out, standing or walking a loop.
  TrialCause unfinished(const gameplay::World& w, int lastFrame) const {
    int first = 0;
    for (const gameplay::Convict& c : w.convicts)
      if (c.alive && c.number > 0 && size_t(c.number) <= seen_.size() && (first == 0 || c.number < first))
        first = c.number;
    if (first == 0) return {};
    const Seen& s = seen_[size_t(first) - 1];
    if (lastFrame - s.movedSince >= kStuckFrames)
      return {TrialCauseKind::Stuck, first, s.colour, 0, s.x, s.y, s.movedSince};
    // Round and round a few cells is standing, not walking; round the jail block, which
    // is open inside, is not getting out of it.
    if (s.loopFrame >= 0 && s.loopCellCount <= kStuckCells)
      return {TrialCauseKind::Stuck, first, s.colour, 0, s.loopX, s.loopY, s.loopFrame};
    if (s.loopFrame >= 0 && s.loopOutsideJail == 0)
      return {TrialCauseKind::InJail, first, s.colour, 0, 12, 23, s.loopFrame};
    if (s.loopFrame >= 0) return {TrialCauseKind::Loop, first, s.colour, 0, s.loopX, s.loopY, s.loopFrame};
    return {};
  }

 private:
  struct Seen {
    bool known = false, dead = false;
    int colour = 0;
    int x = 0, y = 0, fromX = -1, fromY = -1, movedSince = 0;
    int deadFrame = 0, carX = -1, carY = -1, carColour = 0;
    int loopFrame = -1, loopX = -1, loopY = -1;
    std::vector<bool> entered;  // cell x way in
    std::vector<bool> loopCells;
    int loopCellCount = 0, loopOutsideJail = 0;
  };

  Seen& seenOf(const gameplay::Convict& c, int frame) {
    if (size_t(c.number) > seen_.size()) seen_.resize(size_t(c.number));
    Seen& s = seen_[size_t(c.number) - 1];
    if (!s.known) {
      s.known = true;
      s.colour = c.colour;
      s.movedSince = frame;
      s.x = c.x;
      s.y = c.y;
    }
    return s;
  }

  std::vector<gameplay::Convict> before_;
  std::vector<Seen> seen_;
  std::vector<int> deaths_;  // release numbers, in the order they were shot
};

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
  ConvictWatch watch;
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
  // The given clicks in frame order; those of one frame keep theirs.
  std::optional<std::vector<gameplay::ReplayClick>> given = control.givenClicks;
  if (given)
    std::stable_sort(given->begin(), given->end(),
                     [](const gameplay::ReplayClick& a, const gameplay::ReplayClick& b) { return a.frame < b.frame; });
  size_t nextGiven = 0;
  const auto input = [&](int frame, const gameplay::World& world, gameplay::FrameInput& in) {
    watch.beforeFrame(world);
    gameplay::fixedRateClock(kTrialStartMs, kTrialFps, done + frame, in);
    if (!control.playerClicks) return;
    if (given) {
      for (; nextGiven < given->size() && (*given)[nextGiven].frame <= uint32_t(done + frame); ++nextGiven)
        if ((*given)[nextGiven].frame == uint32_t(done + frame)) in.clicks.push_back((*given)[nextGiven].click);
      return;
    }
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
    watch.afterFrame(w, frameResult.events, done + frame);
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
  if (result.outcome == TrialOutcome::Lost) result.cause = watch.lost(total, result.target);
  if (result.outcome == TrialOutcome::Unfinished) result.cause = watch.unfinished(w, result.frame);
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

int difficultyShare(int difficulty) {
  // The target's factors in gameplay::targetFor.
  switch (difficulty) {
    case 1: return 60;
    case 2: return 80;
    default: return 100;
  }
}

std::string difficultyLabel(int difficulty) {
  return std::string(difficultyName(difficulty)) + " (" + std::to_string(difficultyShare(difficulty)) +
         "% must escape)";
}

const char* colourName(int colour) {
  static const char* const kNames[] = {"blue", "black", "green", "red", "yellow"};
  return colour >= 0 && colour < 5 ? kNames[colour] : "unknown";
}

namespace {

std::string ordinal(int n) {
  const int tens = n % 100, ones = n % 10;
  const char* suffix = tens >= 11 && tens <= 13 ? "th" : ones == 1 ? "st" : ones == 2 ? "nd" : ones == 3 ? "rd" : "th";
  return std::to_string(n) + suffix;
}

std::string cellText(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

}  // namespace

std::string describeCause(const TrialCause& c) {
  const std::string who = "the " + ordinal(c.convict) + " convict, " + colourName(c.colour) + ", ";
  switch (c.kind) {
    case TrialCauseKind::None: return {};
    case TrialCauseKind::Shot:
      return who + "was shot at the " + colourName(c.carColour) + " car at " + cellText(c.x, c.y);
    case TrialCauseKind::Loop: return who + "walks in a loop through " + cellText(c.x, c.y);
    case TrialCauseKind::Stuck: return who + "is stuck at " + cellText(c.x, c.y);
    case TrialCauseKind::InJail: return who + "is stuck in the jail";
  }
  return {};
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
      if (r.cause.kind != TrialCauseKind::None) return "lost at " + trialTime(r.cause.frame) + ": " + describeCause(r.cause);
      return "lost: " + std::to_string(r.escaped) + " of " + std::to_string(r.target) + " escaped at " +
             trialTime(r.frame);
    case TrialOutcome::Unfinished:
      if (r.cause.kind != TrialCauseKind::None)
        return "not ended: " + describeCause(r.cause) + " from " + trialTime(r.cause.frame);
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
    case TrialOutcome::Won: return "with no clicks: won, so the level needs no thought";
    case TrialOutcome::Lost: return "with no clicks: lost";
    case TrialOutcome::Unfinished: return "with no clicks: not ended";
    case TrialOutcome::Cancelled: return {};
  }
  return {};
}

}  // namespace editor

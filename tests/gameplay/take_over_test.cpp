// Taking over a replay: a winning run of the first campaign level is played up to a frame
// and goes on with other input. The new run is an ordinary replay that plays again to its
// own end, holds the original's frames before the take-over, and parts from it there.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "editor/map_io.h"
#include "editor/text_map.h"
#include "gameplay/clicks_file.h"
#include "gameplay/headless.h"
#include "gameplay/replay.h"
#include "levelfiles/map_file.h"

namespace {

namespace fs = std::filesystem;
using gameplay::FrameInput;
using gameplay::FrameResult;
using gameplay::Replay;
using gameplay::ReplayClick;
using gameplay::ReplayEnd;
using gameplay::World;

const fs::path kLevel1 = fs::path(KORVANA_LEVEL_SOURCES) / "campaign" / "01_first_arrow";

std::vector<uint8_t> level1MapFile() {
  std::ifstream in(fs::path(kLevel1).replace_extension(".txt"));
  std::stringstream text;
  text << in.rdbuf();
  editor::EditorGrid grid;
  editor::MapSettings settings;
  std::string error;
  EXPECT_TRUE(editor::parseTextMap(text.str(), grid, settings, error)) << error;
  std::vector<uint8_t> file;
  EXPECT_EQ(levelfiles::deflateMemory(editor::mapContent(grid, settings), file, 9), 0);
  return file;
}

std::vector<ReplayClick> level1Clicks() {
  std::vector<ReplayClick> clicks;
  std::string error;
  EXPECT_TRUE(gameplay::readClicksFile(fs::path(kLevel1).replace_extension(".clicks"), clicks, error)) << error;
  return clicks;
}

// Level 1 at hard difficulty with its stored winning clicks, recorded as the game does. With
// pausedTurns every click is a paused turn of its own before its frame's step.
Replay recordLevel1(bool pausedTurns = false) {
  const std::vector<uint8_t> mapFile = level1MapFile();
  World w;
  EXPECT_TRUE(levelfiles::loadLevelMapFromMemory(mapFile, w.map));
  gameplay::HeadlessStart start;
  start.difficulty = 3;
  gameplay::Events events;
  gameplay::startHeadlessLevel(w, start, events);
  gameplay::ReplayRecorder recorder;
  recorder.begin(w, mapFile, start.startMs);
  const std::vector<ReplayClick> clicks = level1Clicks();
  std::optional<Replay> done;
  FrameInput in;
  FrameResult result;
  uint32_t lastNow = start.startMs;
  for (int frame = 0; frame < 100000 && !done; ++frame) {
    gameplay::fixedRateClock(start.startMs, 70, frame, in);
    in.clicks.clear();
    for (const ReplayClick& c : clicks)
      if (c.frame == static_cast<uint32_t>(frame)) in.clicks.push_back(c.click);
    if (pausedTurns && !in.clicks.empty()) {
      FrameInput paused;
      paused.paused = true;
      paused.nowMs = lastNow;
      paused.clicks = std::move(in.clicks);
      in.clicks.clear();
      gameplay::stepFrame(w, paused, result);
      recorder.step(paused, result, w);
    }
    gameplay::stepFrame(w, in, result);
    lastNow = in.nowMs;
    if (auto r = recorder.step(in, result, w)) done = std::move(r);
  }
  EXPECT_TRUE(done);
  return done ? *done : Replay{};
}

Replay roundTrip(const Replay& r) {
  Replay back;
  std::string error;
  EXPECT_TRUE(gameplay::decodeReplay(gameplay::encodeReplay(r), back, error)) << error;
  return back;
}

std::vector<ReplayClick> clicksAt(const Replay& r, size_t frame) {
  std::vector<ReplayClick> out;
  for (const ReplayClick& c : r.clicks)
    if (c.frame == frame) out.push_back(c);
  return out;
}

bool sameClicks(const std::vector<ReplayClick>& a, const std::vector<ReplayClick>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].frame != b[i].frame || a[i].click.x != b[i].click.x || a[i].click.y != b[i].click.y ||
        a[i].click.forward != b[i].click.forward)
      return false;
  return true;
}

// The first frame whose input differs between two runs (clock, time scale, clicks, paused
// turn, or one run has ended); nullopt when every frame is the same.
std::optional<size_t> firstDifference(const Replay& a, const Replay& b) {
  const size_t common = std::min(a.frames(), b.frames());
  for (size_t f = 0; f < common; ++f)
    if (a.clock[f] != b.clock[f] ||
        std::bit_cast<uint32_t>(a.timeScale[f]) != std::bit_cast<uint32_t>(b.timeScale[f]) ||
        a.pausedAt(f) != b.pausedAt(f) || !sameClicks(clicksAt(a, f), clicksAt(b, f)))
      return f;
  if (a.frames() != b.frames()) return common;
  return std::nullopt;
}

// The original's clicks from a frame on, counted from that frame, as a clicks file gives them.
gameplay::InputSource clicksFrom(const Replay& original, size_t from) {
  return [&original, from](int frame, const World&, FrameInput& in) {
    for (const ReplayClick& c : original.clicks)
      if (c.frame == from + static_cast<size_t>(frame)) in.clicks.push_back(c.click);
  };
}

TEST(TakeOver, ARunTakenOverHoldsTheOriginalBeforeTheFrameAndPlaysAgain) {
  const Replay won = roundTrip(recordLevel1());
  const Replay pausedWon = roundTrip(recordLevel1(true));
  ASSERT_EQ(won.result.end, ReplayEnd::Won);
  ASSERT_EQ(pausedWon.result.end, ReplayEnd::Won);
  ASSERT_EQ(won.version(), 1);
  ASSERT_EQ(pausedWon.version(), gameplay::kPausedTurnsVersion);
  ASSERT_GT(won.frames(), 200u);
  const size_t last = won.frames() - 1;
  const uint32_t firstPaused = pausedWon.pausedFrames.front();

  enum class Goes { NoClicks, OriginalClicks };
  struct Case {
    const char* name;
    const Replay& original;
    size_t frame;
    Goes goes;
    std::optional<ReplayEnd> end;  // the new run's end; none: the original's result
    bool identical;                // the whole run equals the original
  };
  const Case cases[] = {
      {"at the start, no clicks", won, 0, Goes::NoClicks, ReplayEnd::Lost, false},
      {"after a frame, no clicks", won, 1, Goes::NoClicks, ReplayEnd::Lost, false},
      {"a frame before the first check", won, 63, Goes::NoClicks, ReplayEnd::Lost, false},
      {"at the first check", won, 64, Goes::NoClicks, ReplayEnd::Lost, false},
      {"a frame after the first check", won, 65, Goes::NoClicks, ReplayEnd::Lost, false},
      {"before the last frame, no clicks", won, last - 1, Goes::NoClicks, std::nullopt, false},
      // Recorded at the take-over's rate: the original's own clicks give it back clock for clock.
      {"at the start with the original's clicks", won, 0, Goes::OriginalClicks, std::nullopt, true},
      {"between its clicks with the original's", won, 300, Goes::OriginalClicks, std::nullopt, true},
      {"at the last frame with its own clicks", won, last, Goes::OriginalClicks, std::nullopt, true},
      {"before a paused turn", pausedWon, firstPaused, Goes::NoClicks, ReplayEnd::Lost, false},
      {"after a paused turn", pausedWon, firstPaused + 1, Goes::NoClicks, ReplayEnd::Lost, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " (frame " + std::to_string(c.frame) + ")");
    const Replay& original = c.original;
    gameplay::TakeOver how;
    how.frame = c.frame;
    gameplay::TakeOverRun out;
    std::string error;
    World w;
    const gameplay::InputSource rest =
        c.goes == Goes::OriginalClicks ? clicksFrom(original, c.frame) : gameplay::InputSource{};
    ASSERT_TRUE(gameplay::takeOverReplay(original, how, rest, w, out, error)) << error;

    // An ordinary replay: it comes back from its file and plays again to its own end.
    const Replay taken = roundTrip(out.replay);
    World again;
    const gameplay::ReplayVerdict v = gameplay::playReplay(taken, again);
    ASSERT_TRUE(v.reproduced) << gameplay::replayDivergence(v);
    EXPECT_EQ(gameplay::resultLine(v.run, again), gameplay::resultLine(out.run, w));
    EXPECT_EQ(static_cast<size_t>(out.run.frames), taken.frames());
    EXPECT_EQ(gameplay::worldCheck(again), gameplay::worldCheck(w));
    EXPECT_EQ(taken.checks.size(), taken.frames() / gameplay::kReplayCheckInterval);

    // The original's frames before the take-over, and their checks; the first difference at it or later.
    const std::optional<size_t> differs = firstDifference(original, taken);
    if (c.identical) {
      EXPECT_FALSE(differs) << "first difference at frame " << *differs;
      EXPECT_EQ(gameplay::encodeReplay(taken), gameplay::encodeReplay(original));
    } else if (differs) {
      EXPECT_GE(*differs, c.frame);
    }
    const size_t checked = c.frame / gameplay::kReplayCheckInterval;
    ASSERT_GE(taken.checks.size(), checked);
    EXPECT_TRUE(std::equal(taken.checks.begin(), taken.checks.begin() + static_cast<std::ptrdiff_t>(checked),
                           original.checks.begin()));
    EXPECT_EQ(taken.start.mapFile, original.start.mapFile);
    EXPECT_EQ(taken.start.rngState, original.start.rngState);
    // A prefix holding a paused turn keeps the version that holds it.
    const bool holdsPaused = !original.pausedFrames.empty() && original.pausedFrames.front() < c.frame;
    EXPECT_EQ(taken.version(), holdsPaused ? gameplay::kPausedTurnsVersion : 1);
    EXPECT_EQ(gameplay::encodeReplay(taken)[8], taken.version());

    if (c.end) {
      EXPECT_EQ(taken.result.end, *c.end);
      EXPECT_NE(taken.result.end, original.result.end);
      ASSERT_TRUE(differs);
    } else {
      EXPECT_EQ(taken.result.end, original.result.end);
      EXPECT_EQ(taken.result.escaped, original.result.escaped);
      EXPECT_EQ(taken.result.dead, original.result.dead);
      EXPECT_EQ(taken.result.score, original.result.score);
    }
  }
}

// The new frames' clock goes on a steady step after the last replayed frame's; a run held
// by the frame limit is kept as one the player left, and plays again.
TEST(TakeOver, TheClockGoesOnFromTheTakeOverAndTheFrameLimitLeavesTheRun) {
  const Replay won = recordLevel1();
  gameplay::TakeOver how;
  how.frame = 100;
  how.fps = 50;
  how.maxFrames = 30;
  gameplay::TakeOverRun out;
  std::string error;
  World w;
  ASSERT_TRUE(gameplay::takeOverReplay(won, how, {}, w, out, error)) << error;
  ASSERT_EQ(out.replay.frames(), 130u);
  EXPECT_EQ(out.replay.result.end, ReplayEnd::Left);
  EXPECT_EQ(out.run.end, gameplay::LevelEnd::None);
  for (size_t k = 0; k < 30; ++k) {
    EXPECT_EQ(out.replay.clock[100 + k], won.clock[99] + 20 * (k + 1)) << k;
    EXPECT_EQ(out.replay.timeScale[100 + k], 70.0f / 50.0f) << k;
  }
  World again;
  const gameplay::ReplayVerdict v = gameplay::playReplay(roundTrip(out.replay), again);
  EXPECT_TRUE(v.reproduced) << gameplay::replayDivergence(v);

  // A run the player left can be taken over after its last frame.
  const Replay left = out.replay;
  EXPECT_EQ(gameplay::lastTakeOverFrame(left), left.frames());
  how = {};
  how.frame = left.frames();
  World w2;
  ASSERT_TRUE(gameplay::takeOverReplay(left, how, {}, w2, out, error)) << error;
  EXPECT_EQ(out.replay.result.end, ReplayEnd::Lost);
  const std::optional<size_t> differs = firstDifference(left, out.replay);
  ASSERT_TRUE(differs);
  EXPECT_EQ(*differs, left.frames());
}

TEST(TakeOver, RefusesAFramePastTheRunAndARecordingThatDiverges) {
  const Replay won = recordLevel1();
  Replay doctored = won;
  doctored.checks[1] ^= 1;
  struct Case {
    const char* name;
    const Replay& replay;
    size_t frame;
    const char* reason;  // empty: taken over
  };
  const Case cases[] = {
      {"the winning frame itself", won, won.frames() - 1, ""},
      {"after the winning frame", won, won.frames(), "past the last frame"},
      {"far past the end", won, std::numeric_limits<size_t>::max(), "past the last frame"},
      {"before the altered check", doctored, 2 * gameplay::kReplayCheckInterval - 1, ""},
      {"after the altered check", doctored, 2 * gameplay::kReplayCheckInterval,
       "diverges at frame 127: the world differs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gameplay::TakeOver how;
    how.frame = c.frame;
    gameplay::TakeOverRun out;
    std::string error;
    World w;
    const bool taken = gameplay::takeOverReplay(c.replay, how, {}, w, out, error);
    EXPECT_EQ(taken, std::string(c.reason).empty()) << error;
    if (!taken) {
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
      EXPECT_EQ(out.replay.frames(), 0u);
    }
  }
}

// The recorder goes on only from a run it could have recorded itself.
TEST(TakeOver, ResumeTakesOnlyAPrefixThatFitsTogether) {
  const Replay won = recordLevel1();
  const Replay prefix = gameplay::replayPrefix(won, 500);
  ASSERT_EQ(prefix.frames(), 500u);
  ASSERT_EQ(prefix.checks.size(), 7u);
  ASSERT_EQ(prefix.clicks.size(), 2u);  // level 1's first two clicks, at frames 141 and 455
  EXPECT_EQ(gameplay::replayPrefix(won, won.frames() + 5).frames(), won.frames());
  struct Case {
    const char* name;
    void (*doctor)(Replay&);
    bool taken;
  };
  const Case cases[] = {
      {"as cut", [](Replay&) {}, true},
      {"a check missing", [](Replay& r) { r.checks.pop_back(); }, false},
      {"a check too many", [](Replay& r) { r.checks.push_back(0); }, false},
      {"a time scale missing", [](Replay& r) { r.timeScale.pop_back(); }, false},
      {"a time scale out of range", [](Replay& r) { r.timeScale[3] = 1e9f; }, false},
      {"a click past its frames", [](Replay& r) { r.clicks.push_back({500, {12, 14, true}}); }, false},
      {"clicks out of frame order", [](Replay& r) { r.clicks.insert(r.clicks.begin(), {499, {12, 14, true}}); }, false},
      {"a paused turn past its frames", [](Replay& r) { r.pausedFrames.push_back(500); }, false},
      {"paused turns out of order", [](Replay& r) { r.pausedFrames = {5, 5}; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Replay p = prefix;
    c.doctor(p);
    gameplay::ReplayRecorder recorder;
    EXPECT_EQ(recorder.resume(p), c.taken);
    EXPECT_EQ(recorder.recording(), c.taken);
  }
}

}  // namespace

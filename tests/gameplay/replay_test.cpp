// Replays: a recorded run comes back from its file and plays again to the same events and
// result; a doctored recording is caught at the frame where it leaves the run; the reader
// refuses damaged and foreign bytes with a reason; a short map file still stands alone.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "gameplay/autoplay.h"
#include "gameplay/headless.h"
#include "gameplay/replay.h"
#include "gameplay/rules.h"
#include "levelfiles/map_file.h"
#include "test_maps.h"

namespace {

using gameplay::FrameInput;
using gameplay::FrameResult;
using gameplay::Replay;
using gameplay::ReplayEnd;
using gameplay::World;

// One arrow between a blue and a red car, two convicts per car (as fixtures/fork.txt).
levelfiles::MapData forkMap() {
  std::vector<std::string> rows(25, std::string(25, '#'));
  rows[14] = "#####B......4......R#####";
  for (int y = 15; y <= 22; ++y) rows[y][12] = '.';
  rows[23] = "########JJJJ.JJJJ########";
  rows[24] = "########JJJJJJJJJ########";
  return testmaps::makeFullMap(rows, 2, 1500);
}

std::vector<uint8_t> mapFileOf(const levelfiles::MapData& map) {
  std::vector<uint8_t> out;
  EXPECT_EQ(levelfiles::deflateMemory(levelfiles::serializeMapData(map), out, 9), 0);
  return out;
}

struct Click {
  int frame, x, y;
  bool forward;
};

struct RecordedRun {
  Replay replay;
  std::vector<std::string> lines;  // the simulator's event lines of the original run
};

// Plays the map headless from its file with a recorder beside the step, as the game does.
// jitter gives every frame its own clock step and timeScale; without clicks of its own
// the built-in player clicks when autoplay is set.
RecordedRun recordRun(const std::vector<uint8_t>& mapFile, const std::vector<Click>& clicks, int maxFrames,
                      bool jitter = false, int difficulty = 2, bool autoplay = false) {
  World w;
  EXPECT_TRUE(levelfiles::loadLevelMapFromMemory(mapFile, w.map));
  gameplay::HeadlessStart start;
  start.difficulty = difficulty;
  start.dyingFrames = 9;
  gameplay::Events events;
  gameplay::startHeadlessLevel(w, start, events);
  gameplay::ReplayRecorder recorder;
  recorder.begin(w, mapFile, start.startMs);

  RecordedRun run;
  std::mt19937 rng(7);
  uint32_t now = start.startMs;
  size_t next = 0;
  gameplay::AutoPlayer player;
  const auto input = [&](int frame, const World& world, FrameInput& in) {
    if (jitter) {
      const uint32_t step = 5 + rng() % 30;
      now += step;
      in.nowMs = now;
      // The first frame after the menus measures the whole time since the last playing
      // frame, which the game bounds.
      in.timeScale = frame == 0 ? gameplay::boundedTimeScale(6048000.0f) : static_cast<float>(step) * 0.07f;
    } else {
      gameplay::fixedRateClock(start.startMs, 70, frame, in);
    }
    for (; next < clicks.size() && clicks[next].frame == frame; ++next)
      in.clicks.push_back({clicks[next].x, clicks[next].y, clicks[next].forward});
    if (autoplay)
      for (const gameplay::ArrowClick& c : player.decide(world, in.timeScale)) in.clicks.push_back({c.x, c.y, c.forward});
  };
  std::optional<Replay> done;
  const auto observe = [&](int frame, const FrameInput& in, const FrameResult& result) {
    for (const gameplay::Event& e : result.events)
      if (auto line = gameplay::describeEvent(frame, e); !line.empty()) run.lines.push_back(line);
    if (auto r = recorder.step(in, result, w)) done = std::move(r);
  };
  gameplay::runHeadless(w, maxFrames, input, observe);
  if (!done) done = recorder.end(w);
  EXPECT_TRUE(done.has_value());
  run.replay = std::move(*done);
  return run;
}

// Clicks on the fork's arrow and one on a wall, during the banner and after it.
const std::vector<Click> kForkClicks{{20, 12, 14, true}, {160, 3, 3, true}, {500, 12, 14, false},
                                     {600, 12, 14, true}, {700, 12, 14, false}};

Replay roundTrip(const Replay& r) {
  const std::vector<uint8_t> bytes = gameplay::encodeReplay(r);
  Replay back;
  std::string error;
  EXPECT_TRUE(gameplay::decodeReplay(bytes, back, error)) << error;
  return back;
}

TEST(Replay, RecordedRunsComeBackFromTheirFilesAndPlayAgainAlike) {
  const std::vector<uint8_t> map = mapFileOf(forkMap());
  struct Case {
    const char* name;
    std::vector<Click> clicks;
    int frames;
    bool jitter;
    int difficulty;
    bool autoplay;
    ReplayEnd end;
  };
  const Case cases[] = {
      {"played by the built-in player and won", {}, 100000, false, 2, true, ReplayEnd::Won},
      {"every frame its own clock", {}, 100000, true, 2, true, ReplayEnd::Won},
      {"clicked and lost", kForkClicks, 100000, false, 3, false, ReplayEnd::Lost},
      {"left while running", kForkClicks, 650, true, 1, false, ReplayEnd::Left},
      {"left before the first frame", {}, 0, false, 2, false, ReplayEnd::Left},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordedRun run = recordRun(map, c.clicks, c.frames, c.jitter, c.difficulty, c.autoplay);
    ASSERT_EQ(run.replay.result.end, c.end);
    const Replay back = roundTrip(run.replay);
    EXPECT_EQ(back.start.mapFile, map);
    EXPECT_EQ(back.start.levelName, "Level 1");
    EXPECT_EQ(back.start.difficulty, c.difficulty);
    EXPECT_EQ(back.start.rngState, run.replay.start.rngState);
    EXPECT_EQ(back.start.dyingFrames, 9);
    EXPECT_EQ(back.clock, run.replay.clock);
    ASSERT_EQ(back.timeScale.size(), run.replay.timeScale.size());
    for (size_t i = 0; i < back.timeScale.size(); ++i)
      ASSERT_EQ(std::bit_cast<uint32_t>(back.timeScale[i]), std::bit_cast<uint32_t>(run.replay.timeScale[i])) << i;
    ASSERT_EQ(back.clicks.size(), run.replay.clicks.size());
    for (size_t i = 0; i < back.clicks.size(); ++i) {
      EXPECT_EQ(back.clicks[i].frame, run.replay.clicks[i].frame);
      EXPECT_EQ(back.clicks[i].click.x, run.replay.clicks[i].click.x);
      EXPECT_EQ(back.clicks[i].click.forward, run.replay.clicks[i].click.forward);
    }
    EXPECT_EQ(back.checks, run.replay.checks);
    EXPECT_EQ(back.result.score, run.replay.result.score);

    std::vector<std::string> lines;
    World w;
    const gameplay::ReplayVerdict v = gameplay::playReplay(back, w, [&](int f, const FrameInput&, const FrameResult& r) {
      for (const gameplay::Event& e : r.events)
        if (auto line = gameplay::describeEvent(f, e); !line.empty()) lines.push_back(line);
    });
    EXPECT_TRUE(v.reproduced) << "frame " << v.frame << ": " << v.reason;
    EXPECT_EQ(lines, run.lines);
    EXPECT_EQ(static_cast<size_t>(v.run.frames), back.frames());
  }
}

TEST(Replay, ADoctoredRecordingDivergesWhereItLeavesTheRun) {
  const RecordedRun run = recordRun(mapFileOf(forkMap()), {}, 100000, false, 2, true);
  const Replay& good = run.replay;
  ASSERT_EQ(good.result.end, ReplayEnd::Won);
  ASSERT_GE(good.clicks.size(), 2u);
  const size_t last = good.frames() - 1;
  struct Case {
    const char* name;
    void (*doctor)(Replay&);
    std::optional<size_t> frame;  // exact frame, when the case decides it
    const char* reason;
  };
  const Case cases[] = {
      {"score raised", [](Replay& r) { r.result.score += 425; }, last, "score "},
      {"an escape more", [](Replay& r) { r.result.escaped += 1; }, last, "escaped "},
      {"recorded as left", [](Replay& r) { r.result.end = ReplayEnd::Left; }, last, "ended won, recorded left"},
      {"a check altered", [](Replay& r) { r.checks[1] ^= 1; }, 2 * gameplay::kReplayCheckInterval - 1, "check"},
      {"the first click gone", [](Replay& r) { r.clicks.erase(r.clicks.begin()); }, std::nullopt, ""},
      {"a click moved off the arrow", [](Replay& r) { r.clicks[1].click.x -= 1; }, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Replay bad = good;
    c.doctor(bad);
    World w;
    const gameplay::ReplayVerdict v = gameplay::playReplay(roundTrip(bad), w);
    EXPECT_FALSE(v.reproduced);
    if (c.frame) {
      EXPECT_EQ(v.frame, *c.frame);
    }
    EXPECT_LE(v.frame, last);
    EXPECT_NE(v.reason.find(c.reason), std::string::npos) << v.reason;
  }
}

// Turns made while paused are frames of their own that only turn the arrow: recorded,
// written as version 2 and played again by the step to the same end. Every turn of this
// won run is made paused, the frame after its clock's last step.
TEST(Replay, PausedTurnsArePartOfTheRunAndPlayAgain) {
  const std::vector<uint8_t> mapFile = mapFileOf(forkMap());
  World w;
  ASSERT_TRUE(levelfiles::loadLevelMapFromMemory(mapFile, w.map));
  gameplay::HeadlessStart start;
  gameplay::Events events;
  gameplay::startHeadlessLevel(w, start, events);
  gameplay::ReplayRecorder recorder;
  recorder.begin(w, mapFile, start.startMs);
  gameplay::AutoPlayer player;
  std::optional<Replay> done;
  FrameInput in;
  FrameResult result;
  int pausedTurns = 0;
  uint32_t lastNow = start.startMs;
  for (int frame = 0; frame < 100000 && !done; ++frame) {
    gameplay::fixedRateClock(start.startMs, 70, frame, in);
    in.clicks.clear();
    const std::vector<gameplay::ArrowClick> clicks = player.decide(w, in.timeScale);
    if (!clicks.empty() && frame > 0) {
      FrameInput paused;
      paused.paused = true;
      paused.nowMs = lastNow;  // the clock of the last step: a pause takes no time
      for (const gameplay::ArrowClick& c : clicks) paused.clicks.push_back({c.x, c.y, c.forward});
      const uint32_t before = gameplay::worldCheck(w);
      const std::vector<gameplay::Convict> convicts = w.convicts;
      const uint8_t heading = w.map.at(12, 14).heading;
      gameplay::stepFrame(w, paused, result);
      ASSERT_EQ(result.events.size(), clicks.size());
      for (const gameplay::Event& e : result.events) EXPECT_EQ(e.type, gameplay::EventType::ArrowTurned);
      EXPECT_NE(w.map.at(12, 14).heading, heading) << "the arrow turns at once";
      EXPECT_EQ(gameplay::worldCheck(w), before) << "nothing else moves";
      ASSERT_EQ(w.convicts.size(), convicts.size());
      for (size_t i = 0; i < convicts.size(); ++i) {
        EXPECT_EQ(w.convicts[i].progress, convicts[i].progress);
        EXPECT_EQ(w.convicts[i].animFrame, convicts[i].animFrame);
      }
      EXPECT_FALSE(recorder.step(paused, result, w));
      ++pausedTurns;
    } else if (!clicks.empty()) {
      for (const gameplay::ArrowClick& c : clicks) in.clicks.push_back({c.x, c.y, c.forward});
    }
    gameplay::stepFrame(w, in, result);
    lastNow = in.nowMs;
    if (auto r = recorder.step(in, result, w)) done = std::move(r);
  }
  ASSERT_TRUE(done);
  ASSERT_GT(pausedTurns, 0);
  ASSERT_EQ(done->result.end, ReplayEnd::Won);
  EXPECT_EQ(done->pausedFrames.size(), static_cast<size_t>(pausedTurns));
  // A paused turn without a click is no frame.
  {
    gameplay::ReplayRecorder r;
    r.begin(w, mapFile, start.startMs);
    FrameInput idle;
    idle.paused = true;
    gameplay::stepFrame(w, idle, result);
    r.step(idle, result, w);
    EXPECT_EQ(r.end(w)->frames(), 0u);
  }

  const std::vector<uint8_t> bytes = gameplay::encodeReplay(*done);
  ASSERT_GT(bytes.size(), 10u);
  EXPECT_EQ(bytes[8] | bytes[9] << 8, gameplay::kPausedTurnsVersion);
  const Replay back = roundTrip(*done);
  EXPECT_EQ(back.pausedFrames, done->pausedFrames);
  EXPECT_EQ(back.clock, done->clock);
  World again;
  const gameplay::ReplayVerdict v = gameplay::playReplay(back, again);
  EXPECT_TRUE(v.reproduced) << gameplay::replayDivergence(v);
  EXPECT_EQ(again.score, w.score);
  EXPECT_EQ(again.escapedCount, w.escapedCount);
  EXPECT_EQ(again.deadCount, w.deadCount);
  EXPECT_EQ(gameplay::worldCheck(again), gameplay::worldCheck(w));
  // The same frames played as steps that take time leave the recording.
  Replay unpaused = back;
  unpaused.pausedFrames.clear();
  World other;
  EXPECT_FALSE(gameplay::playReplay(unpaused, other).reproduced);
}

// A replay the game wrote before paused turns existed (version 1) plays as it did and is
// written again as version 1.
TEST(Replay, AnOldReplayPlaysAsItDid) {
  const std::string dir = KORVANA_GAMEPLAY_FIXTURES;
  Replay r;
  std::string error;
  ASSERT_TRUE(gameplay::readReplayFile(dir + "/fork_autoplay_v1.kvr", r, error)) << error;
  EXPECT_TRUE(r.pausedFrames.empty());
  std::vector<std::string> lines;
  World w;
  const gameplay::ReplayVerdict v = gameplay::playReplay(r, w, [&](int f, const FrameInput&, const FrameResult& res) {
    for (const gameplay::Event& e : res.events)
      if (auto line = gameplay::describeEvent(f, e); !line.empty()) lines.push_back(line);
  });
  EXPECT_TRUE(v.reproduced) << gameplay::replayDivergence(v);
  lines.push_back(gameplay::resultLine(v.run, w));
  std::ifstream expected(dir + "/fork_autoplay_v1.out");
  std::vector<std::string> want;
  for (std::string line; std::getline(expected, line);) want.push_back(line);
  EXPECT_EQ(lines, want);
  const std::vector<uint8_t> again = gameplay::encodeReplay(r);
  ASSERT_GT(again.size(), 10u);
  EXPECT_EQ(again[8] | again[9] << 8, 1);
}

// The browser's viewer steps a replay a frame at a time: it must end exactly where and as
// playReplay does, for runs that reproduce and for doctored ones.
TEST(ReplayPlayer, StepByStepEndsAsPlayReplayDoes) {
  const RecordedRun won = recordRun(mapFileOf(forkMap()), {}, 100000, false, 2, true);
  const RecordedRun lost = recordRun(mapFileOf(forkMap()), kForkClicks, 100000, false, 3, false);
  Replay raised = won.replay;
  raised.result.score += 425;
  Replay moved = won.replay;
  moved.clicks[1].click.x -= 1;
  const std::pair<const char*, Replay> cases[] = {
      {"won", won.replay}, {"lost", lost.replay}, {"score raised", raised}, {"click moved", moved}};
  for (const auto& [name, replay] : cases) {
    SCOPED_TRACE(name);
    const Replay r = roundTrip(replay);
    World whole;
    const gameplay::ReplayVerdict expected = gameplay::playReplay(r, whole);
    World w;
    gameplay::ReplayPlayer player;
    ASSERT_TRUE(player.start(r, w));
    size_t steps = 0;
    while (player.step(w)) ASSERT_EQ(player.frame(), ++steps);
    EXPECT_TRUE(player.done());
    EXPECT_FALSE(player.step(w));  // nothing after the end
    EXPECT_EQ(player.verdict().reproduced, expected.reproduced);
    EXPECT_EQ(player.verdict().frame, expected.frame);
    EXPECT_EQ(player.verdict().reason, expected.reason);
    EXPECT_EQ(player.verdict().run.frames, expected.run.frames);
    EXPECT_EQ(player.verdict().run.released, expected.run.released);
    EXPECT_EQ(gameplay::worldCheck(w), gameplay::worldCheck(whole));
    EXPECT_EQ(gameplay::resultLine(player.verdict().run, w), gameplay::resultLine(expected.run, whole));
    if (!expected.reproduced)
      EXPECT_EQ(gameplay::replayDivergence(player.verdict()),
                "replay diverges at frame " + std::to_string(expected.frame) + ": " + expected.reason);
  }
  // A replay whose map does not load is over before its first frame.
  Replay broken = won.replay;
  broken.start.mapFile.resize(10);
  World w;
  gameplay::ReplayPlayer player;
  EXPECT_FALSE(player.start(broken, w));
  EXPECT_TRUE(player.done());
  EXPECT_FALSE(player.step(w));
  EXPECT_EQ(player.verdict().reason, "its map cannot be loaded");
}

// The body of a replay file, written field by field for the reader's refusals.
struct Body {
  std::vector<uint8_t> bytes;
  common::ByteWriter w{bytes};

  Body(const Body&) = delete;
  explicit Body(const std::vector<uint8_t>& map, uint8_t difficulty = 2) {
    w.writeU16(7);
    w.writeText("Level 1");
    w.writeU32(static_cast<uint32_t>(map.size()));
    w.writeBytes(map.data(), map.size());
    w.writeU8(difficulty);
    w.writeU8(0);
    w.writeU16(1);
    w.writeI32(0);
    for (uint32_t v : {10000u, 10000u, 12000u, 12000u}) w.writeU32(v);
    w.writeU8(gameplay::kNoColour);
    w.writeI32(12);
    w.writeI32(1);
  }
  std::vector<uint8_t> file(uint16_t version = gameplay::kReplayVersion) const {
    std::vector<uint8_t> packed;
    levelfiles::deflateMemory(bytes, packed, 1);
    std::vector<uint8_t> out(gameplay::kReplayMagic, gameplay::kReplayMagic + 8);
    out.push_back(static_cast<uint8_t>(version));
    out.push_back(static_cast<uint8_t>(version >> 8));
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
  }
};

void endBody(Body& b, uint32_t checks = 0) {
  b.w.writeU32(checks);
  b.w.writeU8(3);
  b.w.writeI16(0);
  b.w.writeI16(0);
  b.w.writeI32(0);
}

std::string refusal(const std::vector<uint8_t>& bytes) {
  Replay r;
  std::string error;
  if (gameplay::decodeReplay(bytes, r, error)) return "accepted";
  return error.empty() ? "refused without a reason" : error;
}

TEST(ReplayReader, RefusesDamagedAndForeignFilesWithAReason) {
  const std::vector<uint8_t> map = mapFileOf(forkMap());
  const std::vector<uint8_t> good = gameplay::encodeReplay(recordRun(map, kForkClicks, 400).replay);

  // Every cut of a real file.
  for (size_t n = 0; n < good.size(); ++n) {
    const std::string why = refusal({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)});
    ASSERT_NE(why, "accepted") << "cut at " << n;
    ASSERT_NE(why, "refused without a reason") << "cut at " << n;
  }

  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* reason;
  };
  std::vector<Case> cases;
  cases.push_back({"a map file", map, "not a replay file"});
  cases.push_back({"empty", {}, "not a replay file"});
  {
    Body b(map);
    b.w.writeU32(0);
    endBody(b);
    cases.push_back({"a later version", b.file(3), "version 3 is not supported"});
    cases.push_back({"version 0", b.file(0), "version 0 is not supported"});
    cases.push_back({"a whole empty run", b.file(), "accepted"});
    cases.push_back({"a whole empty run of version 1", b.file(1), "accepted"});
    b.w.writeU8(0);
    cases.push_back({"bytes after the end", b.file(), "after its end"});
  }
  for (const uint16_t version : {uint16_t{1}, uint16_t{2}}) {
    // A paused turn is a flag version 1 does not know, and it must carry clicks.
    Body b(map);
    b.w.writeU32(1);
    b.w.writeU8(version == 1 ? 6 : 4);
    b.w.writeU8(0);
    if (version == 1) {
      b.w.writeU8(1);
      b.w.writeU8(24);
      b.w.writeU8(28);
      b.w.writeU8(1);
    }
    endBody(b);
    cases.push_back({version == 1 ? "a paused turn in version 1" : "a paused turn without clicks", b.file(version),
                     version == 1 ? "unknown flags at frame 0" : "paused turn without clicks at frame 0"});
  }
  {
    Body b(map);
    b.w.writeU32(static_cast<uint32_t>(gameplay::kMaxReplayFrames + 1));
    cases.push_back({"more frames than a run may have", b.file(), "replay too long"});
  }
  {
    Body b(map);
    b.w.writeU32(4000000);  // a count the body cannot hold: nothing is reserved for it
    b.w.writeU8(0);
    b.w.writeU8(1);
    cases.push_back({"a frame count beyond the data", b.file(), "cut short in frames"});
  }
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), -1.0f, std::numeric_limits<float>::infinity(), 70.5f,
                    1.2e4f}) {
    Body b(map);
    b.w.writeU32(1);
    b.w.writeU8(1);
    b.w.writeU8(16);
    b.w.writeF32(bad);
    endBody(b);
    cases.push_back({"a time scale out of range", b.file(), "time scale out of range"});
  }
  {
    Body b(map);
    b.w.writeU32(1);
    b.w.writeU8(2);
    b.w.writeU8(16);
    for (int i = 0; i < 5; ++i) b.w.writeU8(0xff);  // a click count of more than 32 bits
    cases.push_back({"a varint too long", b.file(), "too"});
  }
  {
    Body b(map);
    b.w.writeU32(64);
    for (int i = 0; i < 64; ++i) {
      b.w.writeU8(0);
      b.w.writeU8(16);
    }
    endBody(b, 0);
    cases.push_back({"checks missing", b.file(), "check count"});
  }
  {
    Body b(map, 9);
    b.w.writeU32(0);
    endBody(b);
    cases.push_back({"an unknown difficulty", b.file(), "difficulty 9"});
  }
  {
    Body b({1, 2, 3});
    b.w.writeU32(0);
    endBody(b);
    cases.push_back({"a map that does not load", b.file(), "map cannot be loaded"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string why = refusal(c.file);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }

  // Random bytes, with and without the header, and single flipped bits of the body: the
  // reader decides, and whatever it accepts plays without harm.
  std::mt19937 rng(11);
  for (int i = 0; i < 300; ++i) {
    std::vector<uint8_t> bytes(rng() % 600);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    if (i % 2 == 0 && bytes.size() >= 10) std::memcpy(bytes.data(), gameplay::kReplayMagic, 8), bytes[8] = 1, bytes[9] = 0;
    EXPECT_NE(refusal(bytes), "refused without a reason");
  }
  std::vector<uint8_t> body;
  ASSERT_EQ(levelfiles::inflateMemory(std::span(good).subspan(10), body, 1 << 24), 0);
  for (int i = 0; i < 200; ++i) {
    std::vector<uint8_t> flipped = body;
    flipped[rng() % flipped.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
    std::vector<uint8_t> file(good.begin(), good.begin() + 10), packed;
    levelfiles::deflateMemory(flipped, packed, 1);
    file.insert(file.end(), packed.begin(), packed.end());
    Replay r;
    std::string error;
    if (gameplay::decodeReplay(file, r, error)) {
      World w;
      gameplay::playReplay(r, w);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(Replay, AMapFileCutShortStillStandsAlone) {
  // Loaded over the fork map, a file holding only part of the cells keeps the rest of the
  // fork map; the replay's copy must give the same map when loaded on its own.
  World w;
  const std::vector<uint8_t> fork = mapFileOf(forkMap());
  ASSERT_TRUE(levelfiles::loadLevelMapFromMemory(fork, w.map));
  gameplay::turnArrow(w, 12, 14, true);  // played on: the arrow stands elsewhere now
  const levelfiles::MapData previous = w.map;

  std::vector<std::string> rows(25, std::string(25, '.'));
  std::vector<uint8_t> other = levelfiles::serializeMapData(testmaps::makeFullMap(rows, 3, 1000));
  other.resize(3000 + 5);  // the header and part of the cells, the last one cut in its float
  std::vector<uint8_t> shortFile;
  ASSERT_EQ(levelfiles::deflateMemory(other, shortFile, 9), 0);
  ASSERT_TRUE(levelfiles::loadLevelMapFromMemory(shortFile, w.map));

  const auto standalone = levelfiles::standaloneMapFile(previous, shortFile);
  ASSERT_TRUE(standalone.has_value());
  levelfiles::MapData fresh;
  ASSERT_TRUE(levelfiles::loadLevelMapFromMemory(*standalone, fresh));
  EXPECT_EQ(levelfiles::serializeMapData(fresh), levelfiles::serializeMapData(w.map));
  EXPECT_NE(levelfiles::serializeMapData(fresh), levelfiles::serializeMapData(testmaps::makeFullMap(rows, 3, 1000)));

  // A whole file is kept as it is.
  EXPECT_EQ(levelfiles::standaloneMapFile(previous, fork), fork);
  EXPECT_FALSE(levelfiles::standaloneMapFile(previous, std::vector<uint8_t>{1, 2, 3}).has_value());
}

TEST(ReplayBundle, HoldsItsReplaysAndRefusesDamage) {
  const std::vector<std::vector<uint8_t>> files{{1, 2, 3}, {}, std::vector<uint8_t>(1000, 7)};
  const std::vector<uint8_t> bundle = gameplay::encodeReplayBundle(files);
  std::vector<std::span<const uint8_t>> back;
  std::string error;
  ASSERT_TRUE(gameplay::decodeReplayBundle(bundle, 10, back, error)) << error;
  ASSERT_EQ(back.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(std::vector<uint8_t>(back[i].begin(), back[i].end()), files[i]);

  EXPECT_FALSE(gameplay::decodeReplayBundle(bundle, 2, back, error));
  EXPECT_NE(error.find("at most 2"), std::string::npos) << error;
  for (size_t n = 0; n < bundle.size(); ++n) {
    EXPECT_FALSE(gameplay::decodeReplayBundle(std::span(bundle).first(n), 10, back, error)) << n;
    EXPECT_TRUE(back.empty());
  }
  std::vector<uint8_t> longer = bundle;
  longer.push_back(0);
  EXPECT_FALSE(gameplay::decodeReplayBundle(longer, 10, back, error));
}

}  // namespace

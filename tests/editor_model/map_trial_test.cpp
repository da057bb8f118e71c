// Trial runs of the built-in player on the editor's fixture maps.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>

#include "editor/map_io.h"
#include "editor/map_trial.h"
#include "editor/text_map.h"
#include "gameplay/replay.h"
#include "levelfiles/map_file.h"

namespace {

using editor::TrialOutcome;

void parseFixture(const std::string& name, editor::EditorGrid& grid, editor::MapSettings& settings) {
  std::ifstream in(std::string(EDITOR_FIXTURES) + "/" + name + ".txt");
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  EXPECT_TRUE(editor::parseTextMap(text.str(), grid, settings, error)) << name << ": " << error;
}

levelfiles::MapData fixture(const std::string& name) {
  editor::EditorGrid grid;
  editor::MapSettings settings;
  parseFixture(name, grid, settings);
  return editor::mapAsLoaded(grid, settings);
}

// The file the editor would save for the fixture.
std::vector<uint8_t> fixtureFile(const std::string& name) {
  editor::EditorGrid grid;
  editor::MapSettings settings;
  parseFixture(name, grid, settings);
  std::vector<uint8_t> packed;
  EXPECT_EQ(levelfiles::deflateMemory(editor::mapContent(grid, settings), packed, 9), 0);
  return packed;
}

TEST(MapTrial, WinsAWinnableMapWithClicksThatTurnedArrows) {
  const levelfiles::MapData map = fixture("good");
  for (int difficulty = 1; difficulty <= 3; ++difficulty) {
    int lastReleased = -1, total = -1;
    editor::TrialControl control;
    control.progress = [&](int released, int all) {
      EXPECT_GE(released, lastReleased);
      lastReleased = released;
      total = all;
    };
    const editor::TrialResult r = editor::tryMap(map, difficulty, control);
    EXPECT_EQ(r.outcome, TrialOutcome::Won) << editor::describeTrial(r);
    EXPECT_EQ(r.escaped, r.target);
    EXPECT_EQ(lastReleased, total);
    EXPECT_EQ(editor::describeTrial(r), "won in " + editor::trialTime(r.frame) + " with " +
                                            std::to_string(r.clickCount) + (r.clickCount == 1 ? " click" : " clicks"));
    // One line per turn: "<frame> <x> <y> left|right", in frame order, before the end.
    std::istringstream lines(r.clicks);
    std::string line;
    int count = 0, previous = 0;
    const std::regex form(R"((\d+) 12 12 (left|right))");
    for (std::smatch m; std::getline(lines, line); ++count) {
      ASSERT_TRUE(std::regex_match(line, m, form)) << line;
      EXPECT_GE(std::stoi(m[1]), previous);
      EXPECT_LE(std::stoi(m[1]), r.frame);
      previous = std::stoi(m[1]);
    }
    EXPECT_GT(count, 0);
    EXPECT_EQ(count, r.clickCount);
  }
}

// A lost run names the convict whose death left too few to reach the target, the car
// that shot it and when; the count of escapes is no longer the reason.
TEST(MapTrial, LosesAnUnwinnableMap) {
  const levelfiles::MapData map = fixture("unwinnable");
  for (int difficulty = 1; difficulty <= 3; ++difficulty) {
    const editor::TrialResult r = editor::tryMap(map, difficulty);
    EXPECT_EQ(r.outcome, TrialOutcome::Lost);
    const std::string line = editor::describeTrial(r);
    std::printf("%s: %s\n", editor::difficultyName(difficulty), line.c_str());
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(lost at 0:\d\d: the \d+(st|nd|rd|th) convict, (red|green), )"
                                                  R"(was shot at the blue car at \(5, 12\))")))
        << line;
    EXPECT_EQ(r.cause.kind, editor::TrialCauseKind::Shot);
    EXPECT_LE(r.cause.frame, r.frame);
  }
}

// A run that does not end says why: the first convict still out walks a loop, or stands
// on one cell, since a time.
TEST(MapTrial, NamesTheConvictThatNeverEscapes) {
  struct Case {
    const char* fixture;
    const char* line;
  };
  for (const Case& c : {Case{"ring", "not ended: the 1st convict, yellow, walks in a loop through (11, 12) from 0:21"},
                      Case{"stuck", "not ended: the 1st convict, green, is stuck in the jail from 0:26"}}) {
    editor::TrialControl idle;
    idle.playerClicks = false;
    const editor::TrialResult r = editor::tryMap(fixture(c.fixture), 3, idle);
    const std::string line = editor::describeTrial(r);
    std::printf("%s: hard: %s\n", c.fixture, line.c_str());
    EXPECT_EQ(r.outcome, TrialOutcome::Unfinished) << line;
    EXPECT_EQ(line, c.line);
  }
}

// Nobody leaves the jail for good: the run stops once nothing has happened for a while,
// rather than at the frame limit, and says the convicts stay in the jail.
TEST(MapTrial, StopsWhenNothingHappens) {
  const editor::TrialResult r = editor::tryMap(fixture("blocked_gate"), 3);
  EXPECT_EQ(r.outcome, TrialOutcome::Unfinished);
  EXPECT_GT(r.lastEventFrame, 0);
  EXPECT_GT(r.frame - r.lastEventFrame, editor::kTrialIdleFrames);
  EXPECT_LT(r.frame, editor::kTrialMaxFrames);
  EXPECT_EQ(editor::describeTrial(r), "not ended: the 1st convict, blue, is stuck in the jail from 0:10");
  EXPECT_EQ(r.cause.x * 25 + r.cause.y, 12 * 25 + 23);  // the gate is framed
}

TEST(MapTrial, TimesInMinutesAndSeconds) {
  const std::pair<int, const char*> cases[] = {
      {0, "0:00"}, {69, "0:00"}, {70, "0:01"}, {70 * 48, "0:48"}, {70 * 72 + 30, "1:12"}, {70 * 600, "10:00"}};
  for (const auto& [frame, text] : cases) EXPECT_EQ(editor::trialTime(frame), text) << frame;
}

// With nobody clicking, a map whose only way leads to its only car is won, and the
// winnable map that needs its arrow turned is not.
TEST(MapTrial, WithoutClicks) {
  editor::TrialControl idle;
  idle.playerClicks = false;
  const editor::TrialResult alone = editor::tryMap(fixture("self_playing"), 3, idle);
  EXPECT_EQ(alone.outcome, TrialOutcome::Won) << editor::describeTrial(alone);
  EXPECT_EQ(alone.clickCount, 0);
  EXPECT_EQ(editor::tryMap(fixture("good"), 3, idle).outcome, TrialOutcome::Lost);
  editor::TrialResult r;
  EXPECT_EQ(editor::describeWithoutClicks(r), "");
  r.withoutClicks = TrialOutcome::Won;
  EXPECT_EQ(editor::describeWithoutClicks(r), "with no clicks: won, so the level needs no thought");
  r.withoutClicks = TrialOutcome::Lost;
  EXPECT_EQ(editor::describeWithoutClicks(r), "with no clicks: lost");
  r.withoutClicks = TrialOutcome::Unfinished;
  EXPECT_EQ(editor::describeWithoutClicks(r), "with no clicks: not ended");
}

// The run recorded as a replay plays again through the game's step to the same end,
// on the map file it holds.
TEST(MapTrial, RecordsAReplayThatReproducesTheRun) {
  editor::TrialControl control;
  control.replayMapFile = fixtureFile("good");
  control.replayName = "good";
  const editor::TrialResult r = editor::tryMap(fixture("good"), 3, control);
  ASSERT_EQ(r.outcome, TrialOutcome::Won);
  ASSERT_FALSE(r.replay.empty());
  gameplay::Replay replay;
  std::string error;
  ASSERT_TRUE(gameplay::decodeReplay(r.replay, replay, error)) << error;
  EXPECT_EQ(replay.start.levelName, "good");
  EXPECT_EQ(replay.start.mapFile, control.replayMapFile);
  EXPECT_EQ(replay.start.difficulty, 3);
  EXPECT_EQ(replay.result.end, gameplay::ReplayEnd::Won);
  EXPECT_EQ(replay.frames(), size_t(r.frame + 1));
  EXPECT_EQ(replay.clicks.size(), size_t(r.clickCount));
  gameplay::World w;
  const gameplay::ReplayVerdict verdict = gameplay::playReplay(replay, w);
  EXPECT_TRUE(verdict.reproduced) << verdict.frame << ": " << verdict.reason;
  // Without a map file nothing is recorded.
  EXPECT_TRUE(editor::tryMap(fixture("good"), 3).replay.empty());
}

TEST(MapTrial, CancelEndsTheRun) {
  std::atomic<bool> cancel{false};
  int reports = 0;
  editor::TrialControl control;
  control.cancel = &cancel;
  control.progress = [&](int, int) { cancel = ++reports == 2; };
  const editor::TrialResult r = editor::tryMap(fixture("blocked_gate"), 1, control);
  EXPECT_EQ(r.outcome, TrialOutcome::Cancelled);
  EXPECT_EQ(reports, 2);
  EXPECT_EQ(editor::describeTrial(r), "cancelled");
}

}  // namespace

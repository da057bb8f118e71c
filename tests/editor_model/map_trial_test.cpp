// Trial runs of the built-in player on the editor's fixture maps.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>

#include "editor/map_trial.h"
#include "editor/text_map.h"

namespace {

using editor::TrialOutcome;

levelfiles::MapData fixture(const std::string& name) {
  std::ifstream in(std::string(EDITOR_FIXTURES) + "/" + name + ".txt");
  std::stringstream text;
  text << in.rdbuf();
  editor::EditorGrid grid;
  editor::MapSettings settings;
  std::string error;
  EXPECT_TRUE(editor::parseTextMap(text.str(), grid, settings, error)) << name << ": " << error;
  return editor::mapAsLoaded(grid, settings);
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
    EXPECT_EQ(editor::describeTrial(r), "won at frame " + std::to_string(r.frame));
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
  }
}

TEST(MapTrial, LosesAnUnwinnableMap) {
  const levelfiles::MapData map = fixture("unwinnable");
  const int targets[] = {3, 4, 6};
  for (int difficulty = 1; difficulty <= 3; ++difficulty) {
    const editor::TrialResult r = editor::tryMap(map, difficulty);
    EXPECT_EQ(r.outcome, TrialOutcome::Lost);
    EXPECT_EQ(editor::describeTrial(r), "lost: escaped 2 of " + std::to_string(targets[difficulty - 1]) +
                                            " at frame " + std::to_string(r.frame));
  }
}

// Nobody leaves the jail for good: the run stops once nothing has happened for a while,
// rather than at the frame limit.
TEST(MapTrial, StopsWhenNothingHappens) {
  const editor::TrialResult r = editor::tryMap(fixture("blocked_gate"), 3);
  EXPECT_EQ(r.outcome, TrialOutcome::Unfinished);
  EXPECT_GT(r.lastEventFrame, 0);
  EXPECT_GT(r.frame - r.lastEventFrame, editor::kTrialIdleFrames);
  EXPECT_LT(r.frame, editor::kTrialMaxFrames);
  EXPECT_EQ(editor::describeTrial(r), "not ended: nothing happens after frame " + std::to_string(r.lastEventFrame));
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

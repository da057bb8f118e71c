// The player's records file: what survives a restart of the game, and what a
// damaged or missing file gives (fresh records and a log line, never a crash).
#include "shell/player_records.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

using shell::LevelBest;
using shell::PlayerRecords;

// The sample covers won and unwon levels, a negative score, the -1 clicks of a never-won level,
// custom names with spaces, the tutorial set and the flag, so a round trip exercises each kind of
// record.
PlayerRecords sample() {
  PlayerRecords r;
  r.campaign[1] = {true, 1050, 1, 9120};
  r.campaign[12] = {false, -300, -1, 0};
  r.custom["sample_maze.lvx"] = {true, 800, 14, 61000};
  r.custom["my map with spaces.lvx"] = {false, 0, -1, 0};
  r.tutorialDone = {1, 3};
  r.tutorialOff = true;
  return r;
}

TEST(PlayerRecords, SurviveSavingAndLoading) {
  TempDir dir;
  const PlayerRecords r = sample();
  ASSERT_TRUE(shell::savePlayerRecords(dir / "records.txt", r));
  common::Log log;
  log.openLog(dir / "log.txt", "test");
  EXPECT_EQ(shell::loadPlayerRecords(dir / "records.txt", &log), r);
  log.closeLog();
  EXPECT_EQ(readText(dir / "log.txt").find("records"), std::string::npos);  // nothing to say
  // Exactly two files means saving left no temporary file behind.
  EXPECT_EQ(listFolder(dir.path), (std::vector<std::string>{"log.txt", "records.txt"}));  // no temporary
}

TEST(PlayerRecords, MissingOrDamagedFilesStartFreshWithALogLine) {
  const std::string good = shell::encodePlayerRecords(sample());
  struct Case {
    const char* what;
    std::optional<std::string> text;  // none: no file
    const char* logged;
  };
  // good ends with the line "end\n", so cutting 4 bytes removes exactly that line ("cut short"),
  // while cutting 9 ends inside a line.
  const Case cases[] = {
      {"missing", std::nullopt, "No player records"},
      {"empty", "", "damaged (empty)"},
      {"another file", "kv.cfg\n", "not a records file"},
      {"binary", std::string("\x00\xff\x10korvana", 10), "not a records file"},
      {"cut in a line", good.substr(0, good.size() - 9), "damaged"},
      {"cut between lines", good.substr(0, good.size() - 4), "cut short"},
      {"records after the end", good + "tutorial 4\n", "after the end"},
      {"bad number", "korvana records 1\ncampaign x 1 2 3 4\nend\n", "bad level number"},
      {"number too big", "korvana records 1\ncampaign 1 1 99999999999 3 4\nend\n", "bad best"},
      {"unknown line", "korvana records 1\nfrobnicate 3\nend\n", "unknown record"},
      {"trailing words", "korvana records 1\ntutorial 2 3\nend\n", "more than a record"},
      {"too large", "korvana records 1\n" + std::string(1u << 20, '\n'), "larger than 1 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.text) writeText(dir / "records.txt", *c.text);
    common::Log log;
    log.openLog(dir / "log.txt", "test");
    EXPECT_EQ(shell::loadPlayerRecords(dir / "records.txt", &log), PlayerRecords{});
    log.closeLog();
    EXPECT_NE(readText(dir / "log.txt").find(c.logged), std::string::npos) << readText(dir / "log.txt");
    // Loading again without a log must give the same fresh records.
    EXPECT_EQ(shell::loadPlayerRecords(dir / "records.txt", nullptr), PlayerRecords{});  // no log: still no crash
  }
  // Windows line ends and blank lines are fine.
  PlayerRecords r;
  std::string error;
  // CRLF line ends and blank lines decode like plain ones.
  ASSERT_TRUE(shell::decodePlayerRecords("korvana records 1\r\n\r\ntutorial 2\r\nend\r\n", r, error)) << error;
  EXPECT_EQ(r.tutorialDone, std::set<int32_t>{2});
}

// Won runs improve the bests; a lost run counts only for its score.
TEST(PlayerRecords, NoteRunKeepsTheBestOfEach) {
  struct Run {
    bool won;
    int32_t score, clicks;
    uint32_t ms;
    bool improved;
    LevelBest after;
  };
  // A lost run only raises the score; a won run takes the highest score and the fewest clicks and
  // ms, each field on its own. Row five keeps score 200 and ms 30000 but lowers clicks from 5 to
  // 4, which counts as improved.
  const Run runs[] = {
      {false, -500, 3, 20000, false, {false, 0, -1, 0}},
      {false, 200, 3, 20000, true, {false, 200, -1, 0}},
      {true, 150, 5, 30000, true, {true, 200, 5, 30000}},
      {true, 150, 5, 30000, false, {true, 200, 5, 30000}},
      {true, 100, 4, 35000, true, {true, 200, 4, 30000}},
      {true, 900, 9, 29000, true, {true, 900, 4, 29000}},
      {false, 50, 0, 1000, false, {true, 900, 4, 29000}},
  };
  LevelBest best;
  for (size_t i = 0; i < std::size(runs); ++i) {
    SCOPED_TRACE(i);
    const Run& r = runs[i];
    EXPECT_EQ(shell::noteRun(best, r.won, r.score, r.clicks, r.ms), r.improved);
    EXPECT_EQ(best, r.after);
  }
}

TEST(PlayerRecords, AFailedWriteKeepsTheOldFile) {
  TempDir dir;
  ASSERT_TRUE(shell::savePlayerRecords(dir / "records.txt", sample()));
  // Saving into a folder that does not exist fails, and the earlier file still loads unchanged.
  EXPECT_FALSE(shell::savePlayerRecords(dir / "missing-folder/records.txt", PlayerRecords{}));
  EXPECT_EQ(shell::loadPlayerRecords(dir / "records.txt", nullptr), sample());
}

}  // namespace

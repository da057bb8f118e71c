/*
 * Tests for the shell's menu screens. Campaign list rows get won marks and bests from
 * PlayerRecords, and firstUnwonRow picks the row the list opens on. previewCaption fits a custom
 * map's title, author and hint into a fixed box of columns and rows. The replay viewer tests cover
 * speed cycling, seek bar mapping, timed seek steps and time text, and the last test lists a
 * replay folder with damaged files included. campaignList and replayOf build the inputs the tests
 * share.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "levelfiles/map_file.h"
#include "shell/custom_pictures.h"
#include "shell/level_lists.h"
#include "test_maps.h"
#include "shell/replay_files.h"
#include "shell/replay_viewer.h"
#include "shell/replays_screen.h"

namespace {

// Rows are numbered from 1, so row i holds level i + 1; the records keys and expected rows below
// rely on that.
menu::ListBox campaignList(int levels) {
  menu::ListBox list(292, 250, 1.0f, 20, 38, menu::FontRef{}, 1, 0, false);
  for (int n = 1; n <= levels; ++n) list.addItem("level" + std::to_string(n) + "  Name " + std::to_string(n));
  return list;
}

const std::string kMark(1, menu::kMarkCharacter);

TEST(CampaignList, RowsShowTheWonMarkAndTheBests) {
  shell::PlayerRecords records;
  records.campaign[1] = {true, 4800, 23, 61000};
  records.campaign[2] = {false, 350, -1, 0};  // played, never won: the score alone
  records.campaign[3] = {true, 900, 1, 5000};
  // Level 9 has no row in a four-row list, so showCampaignBests must skip it rather than grow the
  // list.
  records.campaign[9] = {true, 1, 1, 1};      // not on the list
  menu::ListBox list = campaignList(4);
  shell::showCampaignBests(list, records);
  EXPECT_EQ(list.items[0].right, kMark + " 4800  23 clicks");
  EXPECT_EQ(list.items[1].right, "350");
  // A single click drops the plural, and the time is never shown.
  EXPECT_EQ(list.items[2].right, kMark + " 900  1 click");
  // Level 4 has no record at all, so its right column stays empty.
  EXPECT_EQ(list.items[3].right, "");
  EXPECT_EQ(list.items[0].text, "level1  Name 1");  // Play still reads the level from the text
}

TEST(CampaignList, OpensOnTheFirstLevelNotWon) {
  // won lists won level numbers, reached is the progress level, levels is the list length and row
  // is the expected zero-based row.
  const struct {
    std::vector<int> won;
    int reached, levels, row;
  } kCases[] = {
      {{}, 1, 1, 0},          // a first start: level 1
      {{}, 3, 3, 2},          // no records (an older player): the level the progress reached
      {{}, 9, 3, 2},          // a progress beyond the list
      {{1}, 3, 3, 1},
      {{1, 2, 3}, 3, 3, 2},   // all won: the last one
      {{1, 3}, 3, 3, 1},      // a gap: the level left behind
      {{}, 0, 0, -1},         // nothing to choose
  };
  for (const auto& c : kCases) {
    shell::PlayerRecords records;
    for (int n : c.won) records.campaign[n] = {true, 100, 3, 1000};
    EXPECT_EQ(shell::firstUnwonRow(campaignList(c.levels), records, c.reached), c.row)
        << "reached " << c.reached << ", " << c.won.size() << " won";
  }
}

// startMs is taken from the first clock entry (0 when empty), and timeScale gets one 1.0 per clock
// entry so both arrays stay the same length.
gameplay::Replay replayOf(std::vector<uint32_t> clock, const std::string& level = "Level 1") {
  gameplay::Replay r;
  std::vector<std::string> rows{"G"};
  for (int y = 3; y <= 24; ++y) rows.push_back(".");
  levelfiles::deflateMemory(levelfiles::serializeMapData(testmaps::makeMap(12, 2, rows, 1, 1000)), r.start.mapFile);
  r.start.levelName = level;
  r.start.startMs = clock.empty() ? 0 : clock.front();
  r.clock = std::move(clock);
  r.timeScale.assign(r.clock.size(), 1.0f);
  return r;
}

// The caption under the custom list's preview, 15 columns by 6 rows here.
struct CaptionCase {
  const char* name;
  levelfiles::MapMeta meta;
  std::vector<std::string> expected;  // "T:" title, "A:" author, "H:" hint lines
};

// Lets the test runner print a case by its name instead of dumping the struct's bytes.
void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.name; }

class PreviewCaption : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(PreviewCaption, Lines) {
  const CaptionCase& c = GetParam();
  std::vector<std::string> got;
  for (const shell::CaptionLine& line : shell::previewCaption(c.meta, "night_x.lvx", 15, 6)) {
    const char* kind = line.kind == shell::CaptionLine::Kind::Title ? "T:" : line.kind == shell::CaptionLine::Kind::Author ? "A:" : "H:";
    // size() counts bytes, so this holds for the non-ASCII case only because each multi-byte
    // character becomes a single '?'.
    EXPECT_LE(line.text.size(), 15u) << line.text;
    got.push_back(kind + line.text);
  }
  EXPECT_EQ(got, c.expected);
}

// The meta fields are given as title, hint, author, as the "all" case shows. In
// "hintRunsOffTheRoom" the title and author take 2 of the 6 rows, leaving 4 for the hint; "jjjj
// kkkk llll..." would be 17 columns, so the last line stops at "jjjj kkkk...". In "beyondAscii"
// the hint's newline becomes a space.
INSTANTIATE_TEST_SUITE_P(
    CustomList, PreviewCaption,
    ::testing::Values(
        CaptionCase{"all", {"Night Crossing", "Turn the arrow early.", "Vera Holm"},
                    {"T:Night Crossing", "A:by Vera Holm", "H:Turn the arrow", "H:early."}},
        CaptionCase{"noTitleShowsTheFile", {"", "", ""}, {"T:night_x.lvx"}},
        CaptionCase{"blankTitleShowsTheFile", {"  ", "Go.", ""}, {"T:night_x.lvx", "H:Go."}},
        // Four hint lines fit exactly: nothing is cut.
        CaptionCase{"hintFillsTheRoom", {"T", "aaaa bbbb cccc dddd eeee ffff gggg hhhh", "V"},
                    {"T:T", "A:by V", "H:aaaa bbbb cccc", "H:dddd eeee ffff", "H:gggg hhhh"}},
        CaptionCase{"hintRunsOffTheRoom",
                    {"T", "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo", "V"},
                    {"T:T", "A:by V", "H:aaaa bbbb cccc", "H:dddd eeee ffff", "H:gggg hhhh iiii", "H:jjjj kkkk..."}},
        CaptionCase{"shortLastLineGetsTheDots",
                    {"T", "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjjjjjjjj kkkkkk", "V"},
                    {"T:T", "A:by V", "H:aaaa bbbb cccc", "H:dddd eeee ffff", "H:gggg hhhh iiii", "H:jjjjjjjjjj..."}},
        CaptionCase{"oneLongWordIsCutWhereTheDotsFit",
                    {"T", "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjjjjjjjjjjjjjjjjjjjj", "V"},
                    {"T:T", "A:by V", "H:aaaa bbbb cccc", "H:dddd eeee ffff", "H:gggg hhhh iiii", "H:jjjjjjjjjjjj..."}},
        CaptionCase{"longTitleTakesTwoLines", {"The Long Night Of The Great Escape", "", "Vera Holm"},
                    {"T:The Long Night", "T:Of The Great...", "A:by Vera Holm"}},
        CaptionCase{"beyondAscii", {"Caf\xc3\xa9 Noir", "Line one\nline two", "Z\xc3\xbcrich \xe2\x82\xac"},
                    {"T:Caf? Noir", "A:by Z?rich ?", "H:Line one line", "H:two"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Speeds double from 1 up to 8, then go back to 1; a speed outside that cycle, such as 3, also
// goes to 1. barFrameAt maps x along the bar to a frame, clamped at both ends: the middle of 120
// frames gives 60, and zero frames always give 0.
TEST(ReplayViewer, SpeedsBarAndSeekSteps) {
  EXPECT_EQ(shell::nextViewerSpeed(1), 2);
  EXPECT_EQ(shell::nextViewerSpeed(4), 8);
  EXPECT_EQ(shell::nextViewerSpeed(8), 1);
  EXPECT_EQ(shell::nextViewerSpeed(3), 1);

  const shell::ViewerBar b = shell::kViewerBar;
  EXPECT_EQ(shell::barFrameAt(b.x0 - 50, 120), 0u);
  EXPECT_EQ(shell::barFrameAt(b.x0, 120), 0u);
  EXPECT_EQ(shell::barFrameAt((b.x0 + b.x1) / 2, 120), 60u);
  EXPECT_EQ(shell::barFrameAt(b.x1, 120), 120u);
  EXPECT_EQ(shell::barFrameAt(b.x1 + 50, 120), 120u);
  EXPECT_EQ(shell::barFrameAt(b.x1, 0), 0u);

  // Frames 1 s apart from 1000: frame f has stood since (f - 1) s of the recording.
  std::vector<uint32_t> clock;
  // Frame f stands from (f - 1) s, so each seek moves 5 s. From frame 0, 5 s lands on frame 6;
  // from frame 7 (6 s) back gives frame 2 (1 s); from 18 (17 s) forward clamps to 20.
  for (uint32_t i = 0; i < 20; ++i) clock.push_back(1000 + 1000 * i);
  const gameplay::Replay r = replayOf(clock);
  EXPECT_EQ(shell::seekStepFrame(r, 0, true), 6u);
  EXPECT_EQ(shell::seekStepFrame(r, 7, false), 2u);
  EXPECT_EQ(shell::seekStepFrame(r, 6, false), 0u);
  EXPECT_EQ(shell::seekStepFrame(r, 3, false), 0u);
  EXPECT_EQ(shell::seekStepFrame(r, 18, true), 20u);  // not past the end
  EXPECT_EQ(shell::seekStepFrame(replayOf({}), 0, true), 0u);
  EXPECT_EQ(shell::playbackTime(0), "0:00.0");
  // 75430 ms is 1 minute, 15 seconds and 430 ms, shown to tenths.
  EXPECT_EQ(shell::playbackTime(75'430), "1:15.4");
}

TEST(ReplaysScreen, ListsNewestFirstAndDamagedFilesWithTheReason) {
  namespace fs = std::filesystem;
  // The process id in the folder name keeps parallel runs apart, and the folder is cleared first
  // in case an earlier run left it behind.
  const fs::path dir = fs::temp_directory_path() / ("korvana_replays_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  gameplay::Replay older = replayOf({5000, 5100, 65000}, "Level 2");
  // rows[1].score reads 1200 from this result, and lengthMs reads 60000, the last clock entry
  // minus the first.
  older.result = {gameplay::ReplayEnd::Won, 3, 0, 1200};
  gameplay::Replay newer = replayOf({7000, 7200}, "garden");
  newer.start.customMode = 1;
  newer.result = {gameplay::ReplayEnd::Lost, 0, 2, 0};
  const fs::path olderPath = shell::writeReplay(dir, older, gameplay::encodeReplay(older), 1000000);
  const fs::path newerPath = shell::writeReplay(dir, newer, gameplay::encodeReplay(newer), 2000000);
  ASSERT_FALSE(olderPath.empty());
  ASSERT_FALSE(newerPath.empty());
  // Explicit times make the order depend on modification time, not on write order: garden 1 h old,
  // Level 2 2 h, cut.kvr 3 h.
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(olderPath, now - std::chrono::hours(2));
  fs::last_write_time(newerPath, now - std::chrono::hours(1));
  // Eight bytes of text are far too short for a replay, so the file is listed as damaged with a
  // reason instead of being dropped.
  std::ofstream(dir / "cut.kvr", std::ios::binary) << "KVREPLAY";
  fs::last_write_time(dir / "cut.kvr", now - std::chrono::hours(3));
  // notes.txt is not a .kvr file and is not listed at all, which leaves three rows.
  std::ofstream(dir / "notes.txt") << "not a replay, not listed";

  const auto rows = shell::listReplayFolder(dir);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].level, "garden");
  EXPECT_EQ(rows[0].end, gameplay::ReplayEnd::Lost);
  EXPECT_EQ(rows[1].level, "Level 2");
  EXPECT_EQ(rows[1].score, 1200);
  EXPECT_EQ(rows[1].lengthMs, 60000u);
  EXPECT_TRUE(rows[2].damaged);
  EXPECT_FALSE(rows[2].reason.empty());
  const std::string olderText = shell::listingText(rows[1]);
  EXPECT_EQ(olderText.rfind("Level 2 ", 0), 0u) << olderText;
  EXPECT_NE(olderText.find(" won "), std::string::npos) << olderText;
  EXPECT_NE(olderText.find("1200  1:00"), std::string::npos) << olderText;
  const std::string damagedText = shell::listingText(rows[2]);
  EXPECT_EQ(damagedText.rfind("cut.kvr", 0), 0u);
  EXPECT_NE(damagedText.find("damaged: " + rows[2].reason), std::string::npos) << damagedText;
  // A missing folder gives an empty list rather than an error.
  EXPECT_TRUE(shell::listReplayFolder(dir / "none").empty());
  fs::remove_all(dir);
}

}  // namespace

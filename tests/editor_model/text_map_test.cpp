/*
 * Checks the text map format: a header of settings lines, comments and blank lines, then exactly
 * 25 rows of 25 cells with the jail fixed in rows 23 and 24. Parsing must turn legend characters
 * into editor codes and refuse bad text with a line and column counted from 1, leaving grid and
 * settings untouched. Written text must parse again, and a trip through the saved map content must
 * give back both the text and the bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "editor/brushes.h"
#include "editor/map_io.h"
#include "editor/text_map.h"

namespace {

using editor::EditorGrid;
using editor::MapSettings;

// Row 23 of the jail has a gap at column 12, the gate; row 24 is solid J from column 8 to 16.
const char* const kJailRow23 = "........JJJJ.JJJJ........";
const char* const kJailRow24 = "........JJJJJJJJJ........";

// A valid map text: `rows` replace the first rows of an empty grid.
std::string mapText(const std::string& head, std::vector<std::string> rows = {}) {
  std::string text = head;
  // Given rows come first; any other row is dots, except rows 23 and 24, which get the jail, so a
  // given row at index 23 or 24 replaces it.
  for (int y = 0; y < 25; ++y) {
    if (y < static_cast<int>(rows.size())) text += rows[y];
    else if (y == 23) text += kJailRow23;
    else if (y == 24) text += kJailRow24;
    else text += std::string(25, '.');
    text += '\n';
  }
  return text;
}

TEST(TextMap, LegendAndSettings) {
  const std::string text = mapText(
      "; a comment\nconvicts 4\n\nspeed 2500\n",
      {"0123456789#BKGRY^>v<.....", "#.......................#"});
  EditorGrid g;
  MapSettings s;
  std::string error;
  ASSERT_TRUE(editor::parseTextMap(text, g, s, error)) << error;
  // convicts 4 and speed 2500 are held in MapSettings as {3, 3}.
  EXPECT_EQ(s, (MapSettings{3, 3}));
  for (int x = 0; x < 20; ++x) EXPECT_EQ(g.at(x, 0), x + 1) << x;  // the legend follows the codes
  EXPECT_EQ(g.at(0, 1), editor::kWallCode);
  EXPECT_EQ(g.at(24, 1), editor::kWallCode);
  EXPECT_EQ(g.at(9, 23), editor::kJailCode);
  // The gate cell at (12, 23) is kNothingCode, not jail.
  EXPECT_EQ(g.at(12, 23), editor::kNothingCode);
  // Written back, the text reads the same (settings, rows), comments aside.
  EXPECT_EQ(editor::writeTextMap(g, s), mapText("convicts 4\nspeed 2500\n",
                                                {"0123456789#BKGRY^>v<.....", "#.......................#"}));
}

TEST(TextMap, DefaultsAndWindowsLineEnds) {
  std::string text = mapText("");
  std::string crlf;
  // Turns every newline into CRLF.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EditorGrid g;
  // Grid and settings start non-default so the checks prove a text with no settings resets them to
  // defaults and the grid to an empty default one.
  g.at(0, 0) = editor::kWallCode;
  MapSettings s{5, 5};
  std::string error;
  ASSERT_TRUE(editor::parseTextMap(crlf, g, s, error)) << error;
  EXPECT_EQ(s, MapSettings{});
  EXPECT_EQ(g.codes, EditorGrid{}.codes);
}

struct BadText {
  const char* name;
  std::string text;
  const char* where;  // expected start of the message
};

// Prints only the case name in gtest messages instead of the whole text.
void PrintTo(const BadText& b, std::ostream* os) { *os << b.name; }

class TextMapErrors : public ::testing::TestWithParam<BadText> {};

TEST_P(TextMapErrors, RefusedWithLineAndColumn) {
  EditorGrid g;
  g.at(3, 3) = editor::kWallCode;
  const EditorGrid before = g;
  MapSettings s{2, 2};
  std::string error;
  EXPECT_FALSE(editor::parseTextMap(GetParam().text, g, s, error));
  // rfind at position 0 acts as a starts-with test on the message.
  EXPECT_EQ(error.rfind(GetParam().where, 0), 0u) << error;
  // A refused text leaves the grid and settings exactly as they were.
  EXPECT_EQ(g.codes, before.codes);
  EXPECT_EQ(s, (MapSettings{2, 2}));
}

std::string withRow(int y, const std::string& row, const std::string& head = "") {
  std::vector<std::string> rows;
  // Rows before y are dots, with the jail's row 23 kept if y passes it, so only row y is wrong.
  for (int i = 0; i < y; ++i) rows.push_back(i == 23 ? kJailRow23 : std::string(25, '.'));
  rows.push_back(row);
  return mapText(head, rows);
}

// An 8-cell row fails at column 9, a 26-cell row at column 26, and "convicts   10" at column 12,
// where the value starts after three spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextMapErrors,
    ::testing::Values(
        BadText{"unknown_char", withRow(2, "....x...................."), "line 3, column 5:"},
        BadText{"short_row", withRow(0, "........"), "line 1, column 9:"},
        BadText{"long_row", withRow(1, std::string(26, '.')), "line 2, column 26:"},
        BadText{"too_few_rows", "convicts 2\n" + std::string(25, '.') + "\n", "line 3, column 1:"},
        BadText{"too_many_rows", mapText("") + std::string(25, '.') + "\n", "line 26, column 1:"},
        BadText{"jail_not_J", withRow(24, "........JJJJ#JJJJ........"), "line 25, column 13:"},
        BadText{"gate_not_dot", withRow(23, "........JJJJJJJJJ........"), "line 24, column 13:"},
        BadText{"J_outside", withRow(5, "J........................"), "line 6, column 1:"},
        BadText{"convicts_zero", mapText("convicts 0\n"), "line 1, column 10:"},
        BadText{"convicts_ten", mapText("\nconvicts   10\n"), "line 2, column 12:"},
        BadText{"speed_off_step", mapText("speed 1200\n"), "line 1, column 7:"},
        BadText{"speed_high", mapText("speed 4500\n"), "line 1, column 7:"},
        BadText{"speed_not_number", mapText("speed fast\n"), "line 1, column 7:"},
        BadText{"setting_after_rows", mapText("") + "convicts 3\n", "line 26, column 1:"},
        BadText{"empty", "", "line 1, column 1:"}),
    [](const auto& info) { return std::string(info.param.name); });

// A text map compiles to exactly what the editor saves, and back.
TEST(TextMap, CompileDecompileCompileIsStable) {
  const std::string text = mapText("convicts 3\nspeed 1500\n",
                                   {"#########################", "#1..>...B#.......Y......#",
                                    "#.###.#.#.####.####.###.#", "#.#K..#...#G.....R.#...v#"});
  EditorGrid g;
  MapSettings s;
  std::string error;
  ASSERT_TRUE(editor::parseTextMap(text, g, s, error)) << error;
  const auto first = editor::mapContent(g, s);
  EditorGrid loaded;
  MapSettings ls;
  // Loads the saved content into a fresh grid; writing it out must give the input text exactly,
  // and parsing that again must give the same content bytes.
  editor::applyMapContent(first.data(), first.size(), loaded, ls);
  const std::string back = editor::writeTextMap(loaded, ls);
  EXPECT_EQ(back, text);
  EditorGrid again;
  MapSettings as;
  ASSERT_TRUE(editor::parseTextMap(back, again, as, error)) << error;
  EXPECT_EQ(editor::mapContent(again, as), first);
}

}  // namespace

// The map rules the generator holds every shipped level to, on small faulty maps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/map_io.h"
#include "editor/text_map.h"
#include "level_check.h"

namespace {

// A T junction above the gate with a blue car on the left and a red one on the right.
std::vector<std::string> baseRows() {
  // The grid is 25 × 25 walls. A lane runs down column 12 from row 12 to row 22, and a lane runs
  // across row 12 from column 6 to column 18. The '4' sits at the junction, the cars stand just
  // past both lane ends, and the jail fills rows 23 and 24 from column 8 to 16, with an opening at
  // (12, 23).
  std::vector<std::string> rows(25, std::string(25, '#'));
  for (int y = 12; y <= 22; ++y) rows[y][12] = '.';
  for (int x = 6; x <= 18; ++x) rows[12][x] = '.';
  rows[12][12] = '4';
  rows[12][5] = 'B';
  rows[12][19] = 'R';
  for (int y = 23; y <= 24; ++y)
    for (int x = 8; x <= 16; ++x) rows[y][x] = 'J';
  rows[23][12] = '.';
  return rows;
}

// Only the cells are copied into the MapData, skipping the first 8 bytes of the serialized
// content; the map's other fields keep their defaults.
levelfiles::MapData compile(const std::vector<std::string>& rows) {
  std::string text;
  for (const auto& r : rows) text += r + "\n";
  editor::EditorGrid grid;
  editor::MapSettings settings;
  std::string error;
  EXPECT_TRUE(editor::parseTextMap(text, grid, settings, error)) << error;
  const std::vector<uint8_t> raw = editor::mapContent(grid, settings);
  levelfiles::MapData map;
  std::memcpy(map.cells.data(), raw.data() + 8, levelfiles::kCellCount * levelfiles::kCellBytes);
  return map;
}

struct Fault {
  const char* name;
  void (*change)(std::vector<std::string>&);
  const char* expected;  // a problem text that must be reported; empty: none at all
};

// Problem texts give cells as (x, y), which is rows[y][x]. For example, removing the car at
// rows[12][5] leaves the lane end (6, 12) as a dead end.
const Fault kFaults[] = {
    {"good", [](std::vector<std::string>&) {}, ""},
    {"fork without arrow", [](std::vector<std::string>& r) { r[12][12] = '.'; }, "fork without an arrow at (12, 12)"},
    {"dead end", [](std::vector<std::string>& r) { r[12][5] = '#'; }, "dead end at (6, 12)"},
    {"open border", [](std::vector<std::string>& r) { r[5][0] = '.'; }, "open cell on the border at (0, 5)"},
    {"car off a lane end", [](std::vector<std::string>& r) { r[11][6] = '.'; }, "car at (5, 12) stands at no lane end"},
    {"arrow into a wall", [](std::vector<std::string>& r) { r[16][12] = '4'; }, "the arrow at (12, 16) can turn a convict into a closed cell"},
    {"unreachable car", [](std::vector<std::string>& r) { r[3][3] = 'G'; r[4][3] = '.'; }, "no convict can reach the car at (3, 3)"},
    {"gate blocked", [](std::vector<std::string>& r) { r[22][12] = '#'; }, "the cell above the gate, (12, 22), is not open"},
    {"jail open", [](std::vector<std::string>& r) { r[22][11] = '.'; }, "the jail block is open at (11, 22)"},
};

class LevelCheck : public ::testing::TestWithParam<Fault> {};

TEST_P(LevelCheck, ReportsTheFault) {
  std::vector<std::string> rows = baseRows();
  GetParam().change(rows);
  const std::vector<std::string> problems = content::checkLevel(compile(rows));
  // An empty expected text means the map must have no problems at all. problems.front() in the
  // message is only evaluated when that expectation fails, that is when the list is not empty.
  if (*GetParam().expected == 0) {
    EXPECT_TRUE(problems.empty()) << problems.front();
  } else {
    bool found = false;
    // The expected text must equal one reported problem exactly; other problems may be reported as
    // well.
    for (const auto& p : problems) found = found || p == GetParam().expected;
    EXPECT_TRUE(found) << "got " << problems.size() << " problems, first: " << (problems.empty() ? "" : problems.front());
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, LevelCheck, ::testing::ValuesIn(kFaults),
                         [](const auto& info) {
                           // Test parameter names may only hold letters, digits and underscores,
                           // so "fork without arrow" becomes "fork_without_arrow".
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(LevelCheckCars, PatternsFollowTheLane) {
  std::vector<std::string> rows = baseRows();
  // These are the two cars of the unchanged base map, at (5, 12) and (19, 12).
  const levelfiles::MapData map = compile(rows);
  EXPECT_EQ(content::carPattern(map, 5, 12), 2);   // lane to the east of the car
  EXPECT_EQ(content::carPattern(map, 19, 12), 1);  // lane to the west
}

}  // namespace

// The map rules, on a small good map and one faulty variant per kind of problem.
#include <gtest/gtest.h>

#include <set>

#include <cstring>
#include <string>
#include <vector>

#include "editor/map_check.h"
#include "editor/map_io.h"
#include "editor/text_map.h"
#include "levelfiles/arrows.h"
#include "gameplay/world.h"
#include "levelfiles/map_file.h"

namespace {

using editor::ProblemKind;

// A T junction above the gate with a blue car on the left and a red one on the right.
std::vector<std::string> baseRows() {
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

// The map as the editor saves it: arrows in their stored headings.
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
  ProblemKind kind;
  int x, y;
};

const Fault kFaults[] = {
    {"fork without arrow", [](std::vector<std::string>& r) { r[12][12] = '.'; }, ProblemKind::ForkWithoutArrow, 12, 12},
    {"dead end", [](std::vector<std::string>& r) { r[12][5] = '#'; }, ProblemKind::DeadEnd, 6, 12},
    {"open border", [](std::vector<std::string>& r) { r[5][0] = '.'; }, ProblemKind::OpenBorder, 0, 5},
    {"car off a lane end", [](std::vector<std::string>& r) { r[11][6] = '.'; }, ProblemKind::CarOffLaneEnd, 5, 12},
    {"arrow into a wall", [](std::vector<std::string>& r) { r[16][12] = '4'; }, ProblemKind::ArrowIntoWall, 12, 16},
    {"fixed arrow into a wall", [](std::vector<std::string>& r) { r[16][12] = '<'; }, ProblemKind::ArrowIntoWall, 12, 16},
    {"unreachable car", [](std::vector<std::string>& r) { r[3][3] = 'G'; r[4][3] = '.'; }, ProblemKind::UnreachableCar, 3, 3},
    {"blocked gate", [](std::vector<std::string>& r) { r[22][12] = '#'; }, ProblemKind::BlockedGate, 12, 22},
    {"open jail", [](std::vector<std::string>& r) { r[22][11] = '.'; }, ProblemKind::OpenJail, 11, 22},
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class MapCheck : public ::testing::TestWithParam<Fault> {};

TEST_P(MapCheck, NamesTheFaultAndItsCell) {
  std::vector<std::string> rows = baseRows();
  GetParam().change(rows);
  const std::vector<editor::MapProblem> problems = editor::checkMap(compile(rows));
  bool found = false;
  for (const auto& p : problems) {
    EXPECT_FALSE(p.reason.empty());
    found = found || (p.kind == GetParam().kind && p.x == GetParam().x && p.y == GetParam().y);
  }
  EXPECT_TRUE(found) << "got " << problems.size() << " problems, first: "
                     << (problems.empty() ? "" : editor::describeProblem(problems.front()));
}

INSTANTIATE_TEST_SUITE_P(Maps, MapCheck, ::testing::ValuesIn(kFaults), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

TEST(MapCheckGood, NoProblemStoredOrLoaded) {
  levelfiles::MapData map = compile(baseRows());
  EXPECT_TRUE(editor::checkMap(map).empty());
  // After the game's load turn the arrows point elsewhere; the verdict is the same.
  for (auto& cell : map.cells) levelfiles::turnArrow(cell, true);
  EXPECT_TRUE(editor::checkMap(map).empty());
}

TEST(MapCheckGood, EachProblemOnceInAStableOrder) {
  std::vector<std::string> rows = baseRows();
  rows[12][12] = '.';  // the fork is met by every way that reaches it
  rows[5][0] = '.';
  const levelfiles::MapData map = compile(rows);
  const auto first = editor::checkMap(map);
  EXPECT_EQ(first, editor::checkMap(map));
  for (size_t i = 0; i < first.size(); ++i)
    for (size_t j = i + 1; j < first.size(); ++j)
      EXPECT_FALSE(first[i].kind == first[j].kind && first[i].x == first[j].x && first[i].y == first[j].y);
  EXPECT_EQ(editor::describeProblem(first.front()),
            "(0, 5): open border: the maze must be closed all round, or convicts walk off the grid");
}

// A loop beside the corridor brings a convict back onto it, where an up-down arrow can
// send it down into the gate: a way back into the jail, at the jail cell it enters.
TEST(MapCheckGatePath, WayBackIntoTheJail) {
  std::vector<std::string> rows = baseRows();
  rows[16][12] = '7';
  for (auto [x, y] : {std::pair{11, 16}, {10, 16}, {10, 17}, {10, 18}, {11, 18}}) rows[y][x] = '.';
  rows[18][12] = '5';
  const auto problems = editor::checkMap(compile(rows));
  bool found = false;
  for (const auto& p : problems) found = found || (p.kind == ProblemKind::JailReentry && p.x == 12 && p.y == 23);
  EXPECT_TRUE(found) << (problems.empty() ? "no problem" : editor::describeProblem(problems.front()));
}

// A fork without an arrow does not hide what lies behind it: both branches are followed,
// and a dead end on each shows beside the fork.
TEST(MapCheckFork, BothBranchesAreFollowed) {
  std::vector<std::string> rows = baseRows();
  rows[12][12] = '.';
  rows[12][5] = '#';   // the blue car's lane ends blind at (6, 12)
  rows[12][19] = '#';  // and the red one's at (18, 12)
  rows[17][12] = '7';  // (left, up) the only car is reached by an arrow on the way up
  for (int x = 6; x <= 11; ++x) rows[17][x] = '.';
  rows[17][5] = 'B';
  const auto problems = editor::checkMap(compile(rows));
  std::vector<std::string> shown;
  for (const auto& p : problems) shown.push_back(p.reason + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
  EXPECT_EQ(shown, (std::vector<std::string>{"fork without an arrow at 12,12", "dead end at 18,12", "dead end at 6,12"}));
}

// Every rule has one name and one reason, told apart by their names.
TEST(MapCheckWords, OneWordingPerRule) {
  std::set<std::string> names;
  for (int k = 0; k <= int(ProblemKind::UnenteredLane); ++k) {
    const auto kind = ProblemKind(k);
    EXPECT_GT(std::string(editor::problemWhy(kind)).size(), 20u) << k;
    EXPECT_TRUE(names.insert(editor::problemName(kind)).second) << editor::problemName(kind);
  }
}

// Open floor that no way enters is a warning of a sound map, one per stretch, at its
// first cell; it is not a problem, and a map with problems gets no warnings.
TEST(MapCheckWords, FloorNobodyEntersIsAWarning) {
  std::vector<std::string> rows = baseRows();
  for (auto [x, y] : {std::pair{3, 3}, {4, 3}, {5, 3}, {5, 4}, {20, 3}}) rows[y][x] = '.';
  const levelfiles::MapData map = compile(rows);
  EXPECT_TRUE(editor::checkMap(map).empty());
  const auto warnings = editor::reviewMap(map);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_TRUE(warnings[0].warning && warnings[1].warning);
  EXPECT_EQ(editor::describeProblem(warnings[0]),
            "warning: (3, 3): lane nobody enters: no convict's way enters this open floor, however the arrows are turned");
  EXPECT_EQ(warnings[1].x * 25 + warnings[1].y, 20 * 25 + 3);
  rows[5][0] = '.';
  EXPECT_TRUE(editor::mapWarnings(compile(rows)).empty());
}

TEST(MapCheckCars, PatternsFollowTheLane) {
  const levelfiles::MapData map = compile(baseRows());
  EXPECT_EQ(gameplay::carLanePattern(map, 5, 12), 2);   // lane to the east of the car
  EXPECT_EQ(gameplay::carLanePattern(map, 19, 12), 1);  // lane to the west
}

}  // namespace

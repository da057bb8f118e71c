// What a stroke paints between two pointer reports, and how the palette offers the
// brushes: groups, names and keys.
#include <gtest/gtest.h>
#include "levelfiles/arrows.h"
#include "editor/map_trial.h"

#include <algorithm>
#include <set>
#include <vector>

#include "editor/brush_palette.h"
#include "editor/brushes.h"
#include "editor/editor_grid.h"
#include "levelfiles/map_format.h"

namespace {

int centre(int k) { return editor::kGridOrigin + editor::kCellPixels * k + editor::kCellPixels / 2; }
int cell(int x, int y) { return levelfiles::cellIndex(x, y); }

struct Segment {
  const char* name;
  int x0, y0, x1, y1;
  std::vector<int> cells;
};

TEST(CellsAlong, EveryCellBetweenTwoReports) {
  const Segment cases[] = {
      {"still", centre(3), centre(4), centre(3), centre(4), {cell(3, 4)}},
      {"one jump along a row", centre(2), centre(7), centre(6), centre(7),
       {cell(2, 7), cell(3, 7), cell(4, 7), cell(5, 7), cell(6, 7)}},
      {"backwards up a column", centre(9), centre(3), centre(9), centre(0),
       {cell(9, 3), cell(9, 2), cell(9, 1), cell(9, 0)}},
      {"a diagonal", centre(1), centre(1), centre(3), centre(3), {cell(1, 1), cell(2, 2), cell(3, 3)}},
      // From beside the grid into it: the cells from the edge on.
      {"in from the left", -200, centre(5), centre(1), centre(5), {cell(0, 5), cell(1, 5)}},
      {"on a line between cells", 33, centre(2), 33, centre(4), {}},
      {"beside the grid", 900, 40, 890, 600, {}},
  };
  for (const Segment& s : cases)
    EXPECT_EQ(editor::cellsAlong(s.x0, s.y0, s.x1, s.y1), s.cells) << s.name;
  // A jump across the whole grid misses nothing and names no cell twice.
  const std::vector<int> across = editor::cellsAlong(centre(0), centre(0), centre(24), centre(24));
  EXPECT_EQ(std::set<int>(across.begin(), across.end()).size(), across.size());
  for (int k = 0; k < 25; ++k) EXPECT_NE(std::find(across.begin(), across.end(), cell(k, k)), across.end()) << k;
}

TEST(BrushPalette, EveryBrushInOneGroupWithANameAndAKey) {
  std::vector<int> seen;
  for (const editor::BrushGroupInfo& g : editor::brushGroups())
    for (uint8_t code : g.codes) {
      seen.push_back(code);
      EXPECT_EQ(editor::groupOf(code), g.group);
      EXPECT_FALSE(editor::brushName(code).empty());
      EXPECT_NE(std::string(editor::brushKey(code)), "");
      // The tooltip is words and the key, one line, without the internal label.
      const std::string tip = editor::brushTooltip(code);
      EXPECT_EQ(tip.find('\n'), std::string::npos) << tip;
      EXPECT_NE(tip.find(std::string("(key ") + editor::brushKey(code)), std::string::npos) << tip;
      if (std::string(editor::brushLabel(code)).size() > 1)
        EXPECT_EQ(tip.find(editor::brushLabel(code)), std::string::npos) << tip;
    }
  std::sort(seen.begin(), seen.end());
  std::vector<int> all(editor::kBrushCount);
  for (int c = 0; c < editor::kBrushCount; ++c) all[c] = c;
  EXPECT_EQ(seen, all);
  // Names are distinct, so the status line tells the brushes apart.
  std::set<std::string> names;
  for (int c = 0; c < editor::kBrushCount; ++c) names.insert(editor::brushName(uint8_t(c)));
  EXPECT_EQ(names.size(), size_t(editor::kBrushCount));
}

// Each arrow brush is shown and named in the heading it has once the game has loaded
// the map, and its turning order is the one clicks in the game give.
TEST(BrushPalette, ArrowsStartWhereTheGameStartsThem) {
  for (uint8_t code = 1; code <= 20; ++code) {
    if (code > 10 && code < 17) continue;
    editor::EditorGrid grid;
    grid.at(4, 4) = code;
    levelfiles::MapCell cell = editor::mapAsLoaded(grid, editor::MapSettings{}).at(4, 4);
    const std::vector<int> order = editor::arrowTurnOrder(code);
    ASSERT_FALSE(order.empty()) << int(code);
    EXPECT_EQ(int(cell.heading), order.front()) << int(code);
    for (size_t i = 1; i <= order.size(); ++i) {
      levelfiles::turnArrow(cell, true);
      EXPECT_EQ(int(cell.heading), order[i % order.size()]) << int(code) << " turn " << i;
    }
  }
  // As the game showed them: a left/right arrow starts right, a left/up one up.
  EXPECT_EQ(editor::brushName(5), "Arrow: right, left");
  EXPECT_EQ(editor::brushName(8), "Arrow: up, left");
  EXPECT_EQ(editor::brushDescription(5), "Arrow: starts pointing right; left clicks turn it to left, then right again");
  EXPECT_TRUE(editor::arrowTurnOrder(0).empty());
  EXPECT_TRUE(editor::arrowTurnOrder(editor::kWallCode).empty());
}

TEST(BrushPalette, KeysPickAndCycle) {
  EXPECT_EQ(editor::brushForKey(' ', 11), 0);
  EXPECT_EQ(editor::brushForKey('W', 0), 11);
  EXPECT_EQ(editor::brushForKey('3', 0), 14);
  EXPECT_EQ(editor::brushForKey('A', 0), 1);
  EXPECT_EQ(editor::brushForKey('A', 10), 1);  // round the group
  EXPECT_EQ(editor::brushForKey('A', 1, true), 10);
  EXPECT_EQ(editor::brushForKey('F', 5), 17);
  EXPECT_EQ(editor::brushForKey('F', 20), 17);
  EXPECT_EQ(editor::brushForKey('F', 3, true), 20);
  EXPECT_EQ(editor::brushForKey('Q', 3), -1);
  EXPECT_EQ(editor::brushForKey('6', 3), -1);
}

}  // namespace

// A fill takes the cell's connected area of one brush and stops at other brushes and
// at the jail block.
TEST(Editing, FillTakesTheConnectedAreaOfOneBrush) {
  editor::EditorGrid grid;
  editor::readyNewGrid(grid);  // all wall but the jail and the cell above the gate
  for (int x = 2; x <= 6; ++x) grid.at(x, 3) = editor::kNothingCode;
  grid.at(6, 4) = editor::kNothingCode;
  const std::vector<int> open = editor::fillArea(grid, levelfiles::cellIndex(2, 3));
  EXPECT_EQ(open.size(), 6u);
  const std::vector<int> walls = editor::fillArea(grid, levelfiles::cellIndex(0, 0));
  EXPECT_EQ(walls.size(), size_t(625 - 18 - 1 - 6));  // not the jail block, the cell above its gate, the open cells
  EXPECT_TRUE(editor::fillArea(grid, levelfiles::cellIndex(10, 24)).empty());
}

// Mirroring turns every arrow with the map; twice gives the map back; the jail block
// stays where it is.
TEST(Editing, MirrorTurnsArrowsAndKeepsTheJail) {
  struct Case {
    uint8_t code;
    uint8_t leftRight, upDown;
  };
  // 1 left-up-right, 2 up-right-down, 3 right-down-left, 4 down-left-up, 5 left-right,
  // 6 up-down, 7 down-left, 8 left-up, 9 right-down, 10 up-right; 17..20 fixed up,
  // right, down, left.
  const Case cases[] = {{1, 1, 3}, {2, 4, 2}, {3, 3, 1}, {4, 2, 4}, {5, 5, 5},   {6, 6, 6},  {7, 9, 8},
                        {8, 10, 7}, {9, 7, 10}, {10, 8, 9}, {17, 17, 19}, {18, 20, 18}, {12, 12, 12}, {11, 11, 11}};
  for (const Case& c : cases) {
    EXPECT_EQ(int(editor::mirroredCode(c.code, true)), int(c.leftRight)) << int(c.code);
    EXPECT_EQ(int(editor::mirroredCode(c.code, false)), int(c.upDown)) << int(c.code);
  }
  editor::EditorGrid grid;
  editor::readyNewGrid(grid);
  grid.at(3, 5) = 2;
  grid.at(4, 5) = 13;
  const editor::EditorGrid lr = editor::mirroredGrid(grid, true);
  EXPECT_EQ(lr.at(21, 5), 4);
  EXPECT_EQ(lr.at(20, 5), 13);
  EXPECT_EQ(lr.at(3, 5), editor::kWallCode);
  const editor::EditorGrid ud = editor::mirroredGrid(grid, false);
  EXPECT_EQ(ud.at(3, 17), 2);
  EXPECT_EQ(ud.at(4, 17), 13);
  for (bool leftRight : {true, false}) {
    EXPECT_EQ(editor::mirroredGrid(editor::mirroredGrid(grid, leftRight), leftRight).codes, grid.codes);
    const editor::EditorGrid m = editor::mirroredGrid(grid, leftRight);
    for (int x = 0; x < 25; ++x)
      for (int y = 22; y < 25; ++y)
        if (editor::isProtectedCell(x, y) || y == 22) EXPECT_EQ(m.at(x, y), grid.at(leftRight ? 24 - x : x, y));
  }
}

/*
 * Checks a 25 x 25 map in two passes. The first pass covers fixed rules: the border is closed
 * outside the jail block, each car stands at a lane end, and the jail walls and the gate cell are
 * right. Any failure there is returned alone. Otherwise the second pass walks every state a
 * convict can reach from the gate, breadth first. It reports forks without arrows, dead ends,
 * turns into closed cells and re-entry into the jail, and then any car no state reaches. Walk
 * problems are deduplicated through a set of messages.
 */
#include "level_check.h"

#include <array>
#include <deque>
#include <set>

namespace content {

using levelfiles::inGrid;
using levelfiles::kDirDx;
using levelfiles::kDirDy;
using levelfiles::MapData;

namespace {

bool isFloor(const MapData& m, int x, int y) { return inGrid(x, y) && m.at(x, y).floor; }
bool isWall(const MapData& m, int x, int y) { return inGrid(x, y) && m.at(x, y).wall; }
bool isCar(const MapData& m, int x, int y) { return inGrid(x, y) && m.at(x, y).car; }
// The block is exempt from the border rule; its side walls at x 7 and 17 and its top row, except
// the gate column, are checked separately.
bool inJailBlock(int x, int y) { return x >= 8 && x <= 16 && y >= 23 && y <= 24; }

std::string at(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

// Headings an arrow kind allows; empty for a cell without an arrow.
std::vector<int> headings(const levelfiles::MapCell& c) {
  // Kinds 0..3 allow three headings, 4..9 two and 16..19 one. Any other kind yields none, so its
  // cell is walked as if it had no arrow.
  if (!c.arrow) return {};
  switch (c.arrowKind) {
    case 0: return {1, 2, 3};
    case 1: return {2, 3, 0};
    case 2: return {3, 0, 1};
    case 3: return {0, 1, 2};
    case 4: return {1, 3};
    case 5: return {0, 2};
    case 6: return {0, 1};
    case 7: return {1, 2};
    case 8: return {0, 3};
    case 9: return {2, 3};
    case 16: return {2};
    case 17: return {3};
    case 18: return {0};
    case 19: return {1};
    default: return {};
  }
}

}  // namespace

// The first match wins. A side matches when the neighbour on that side is floor and both cells
// flanking that neighbour are walls. The result is 1 to 4 by side, or 0 when no side matches.
int carPattern(const MapData& m, int x, int y) {
  if (x > 0 && isFloor(m, x - 1, y) && y > 0 && isWall(m, x - 1, y - 1) && isWall(m, x - 1, y + 1)) return 1;
  if (x < 24 && isFloor(m, x + 1, y) && y > 0 && y < 24 && isWall(m, x + 1, y - 1) && isWall(m, x + 1, y + 1)) return 2;
  if (y > 0 && isFloor(m, x, y - 1) && x > 0 && x < 24 && isWall(m, x + 1, y - 1) && isWall(m, x - 1, y - 1)) return 3;
  if (y < 24 && isFloor(m, x, y + 1) && x > 0 && x < 24 && isWall(m, x + 1, y + 1) && isWall(m, x - 1, y + 1)) return 4;
  return 0;
}

std::vector<std::string> checkLevel(const MapData& m) {
  std::vector<std::string> problems;
  for (int x = 0; x < 25; ++x)
    for (int y = 0; y < 25; ++y) {
      const bool border = x == 0 || y == 0 || x == 24 || y == 24;
      if (border && !inJailBlock(x, y) && isFloor(m, x, y)) problems.push_back("open cell on the border at " + at(x, y));
      if (isCar(m, x, y) && carPattern(m, x, y) == 0) problems.push_back("car at " + at(x, y) + " stands at no lane end");
    }
  if (!isFloor(m, 12, 22)) problems.push_back("the cell above the gate, (12, 22), is not open");
  for (int x = 8; x <= 16; ++x)
    if (x != 12 && !isWall(m, x, 22)) problems.push_back("the jail block is open at " + at(x, 22));
  for (int y = 23; y <= 24; ++y)
    for (int x : {7, 17})
      if (!isWall(m, x, y)) problems.push_back("the jail block is open at " + at(x, y));
  // The walk runs only on maps that pass the fixed checks.
  if (!problems.empty()) return problems;

  // Every way a convict can walk: states are (cell, direction it entered with).
  std::set<std::string> reported;
  auto report = [&](const std::string& s) {
    if (reported.insert(s).second) problems.push_back(s);
  };
  // There is one flag per cell and heading, indexed (x * 25 + y) * 4 + d. Each state is queued at
  // most once, so loops in the maze still end the walk.
  std::array<bool, 625 * 4> seen{};
  std::array<bool, 625> carReached{};
  std::deque<std::array<int, 3>> queue;
  auto push = [&](int x, int y, int d) {
    if (!isFloor(m, x, y)) {
      report("a convict walks into the closed cell " + at(x, y));
      return;
    }
    // A jail cell is accepted only in the gate column at rows 23 or 24 with heading 2. This admits
    // the starting state and rejects any other way into the block.
    if (inJailBlock(x, y) && !(x == 12 && (y == 23 || y == 24) && d == 2)) {
      report("a convict can walk back into the jail block at " + at(x, y));
      return;
    }
    bool& s = seen[(x * 25 + y) * 4 + d];
    if (!s) {
      s = true;
      queue.push_back({x, y, d});
    }
  };
  push(12, 24, 2);
  while (!queue.empty()) {
    const auto [x, y, d] = queue.front();
    queue.pop_front();
    const int ax = x + kDirDx[d], ay = y + kDirDy[d];
    // A car ahead ends this path and marks the car as reached.
    if (isCar(m, ax, ay)) {
      carReached[ax * 25 + ay] = true;
      continue;
    }
    // left and right are the two headings a quarter turn from d.
    const int left = (d + 1) % 4, right = (d + 3) % 4;
    // Without a turning arrow the convict goes ahead, or turns where only one side is open.
    auto wallRule = [&] {
      if (isFloor(m, ax, ay)) {
        push(ax, ay, d);
        return;
      }
      const bool l = isFloor(m, x + kDirDx[left], y + kDirDy[left]);
      const bool r = isFloor(m, x + kDirDx[right], y + kDirDy[right]);
      if (l && r) report("fork without an arrow at " + at(x, y));
      else if (!l && !r) report("dead end at " + at(x, y));
      else if (l) push(x + kDirDx[left], y + kDirDy[left], left);
      else push(x + kDirDx[right], y + kDirDy[right], right);
    };
    const std::vector<int> hs = headings(m.at(x, y));
    if (hs.empty()) {
      wallRule();
      continue;
    }
    // A heading equal to d or its reverse falls back to the wall rule. Any other heading turns the
    // convict straight into that neighbour. Repeated pushes are absorbed by seen.
    for (int h : hs) {
      if (h == d || h == (d + 2) % 4) {
        wallRule();
      } else {
        const int nx = x + kDirDx[h], ny = y + kDirDy[h];
        if (!isFloor(m, nx, ny)) report("the arrow at " + at(x, y) + " can turn a convict into a closed cell");
        else push(nx, ny, h);
      }
    }
  }
  // Cars are checked only after the whole walk, so a car reached by any path passes.
  for (int x = 0; x < 25; ++x)
    for (int y = 0; y < 25; ++y)
      if (isCar(m, x, y) && !carReached[x * 25 + y]) problems.push_back("no convict can reach the car at " + at(x, y));
  return problems;
}

}  // namespace content

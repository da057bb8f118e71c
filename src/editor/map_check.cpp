#include "editor/map_check.h"

#include <array>
#include <deque>
#include <set>
#include <tuple>

#include "levelfiles/arrows.h"
#include "gameplay/world.h"

namespace editor {

using levelfiles::inGrid;
using levelfiles::kDirDx;
using levelfiles::kDirDy;
using levelfiles::MapData;

namespace {

bool isFloor(const MapData& m, int x, int y) { return inGrid(x, y) && m.at(x, y).floor; }
bool isWall(const MapData& m, int x, int y) { return inGrid(x, y) && m.at(x, y).wall; }
bool isCar(const MapData& m, int x, int y) { return inGrid(x, y) && m.at(x, y).car; }
bool inJailBlock(int x, int y) { return x >= 8 && x <= 16 && y >= 23 && y <= 24; }

class Checker {
 public:
  explicit Checker(const MapData& m) : m_(m) {}

  std::vector<MapProblem> run() {
    checkFrame();
    bool anyCar = false;
    for (const auto& cell : m_.cells) anyCar = anyCar || cell.car;
    if (!anyCar) report(ProblemKind::NoCar, -1, -1, "no car");
    else if (problems_.empty()) followWays();
    return std::move(problems_);
  }

 private:
  void report(ProblemKind kind, int x, int y, const char* reason) {
    if (reported_.insert({kind, x, y}).second) problems_.push_back({kind, x, y, reason});
  }

  void checkFrame() {
    for (int x = 0; x < 25; ++x)
      for (int y = 0; y < 25; ++y) {
        const bool border = x == 0 || y == 0 || x == 24 || y == 24;
        if (border && !inJailBlock(x, y) && isFloor(m_, x, y))
          report(ProblemKind::OpenBorder, x, y, "open cell on the border of the grid");
        if (isCar(m_, x, y) && gameplay::carLanePattern(m_, x, y) == 0)
          report(ProblemKind::CarOffLaneEnd, x, y, "the car stands at no lane end");
      }
    if (!isFloor(m_, 12, 22)) report(ProblemKind::BlockedGate, 12, 22, "the cell above the gate is not open");
    for (int x = 8; x <= 16; ++x)
      if (x != 12 && !isWall(m_, x, 22)) report(ProblemKind::OpenJail, x, 22, "the jail block is open here");
    for (int y = 23; y <= 24; ++y)
      for (int x : {7, 17})
        if (!isWall(m_, x, y)) report(ProblemKind::OpenJail, x, y, "the jail block is open here");
  }

  void push(int x, int y, int d) {
    if (!isFloor(m_, x, y)) {
      report(ProblemKind::GatePath, x, y, "a convict walks into a closed cell");
      return;
    }
    if (inJailBlock(x, y) && !(x == 12 && (y == 23 || y == 24) && d == 2)) {
      report(ProblemKind::GatePath, x, y, "a convict can walk back into the jail block");
      return;
    }
    bool& s = seen_[(x * 25 + y) * 4 + d];
    if (!s) {
      s = true;
      queue_.push_back({x, y, d});
    }
  }

  // Without a turning arrow the convict goes ahead, or turns where only one side is open.
  void wallRule(int x, int y, int d) {
    const int ax = x + kDirDx[d], ay = y + kDirDy[d];
    if (isFloor(m_, ax, ay)) {
      push(ax, ay, d);
      return;
    }
    const int left = (d + 1) % 4, right = (d + 3) % 4;
    const bool l = isFloor(m_, x + kDirDx[left], y + kDirDy[left]);
    const bool r = isFloor(m_, x + kDirDx[right], y + kDirDy[right]);
    if (l && r) {
      // Whichever way the game takes here, both branches must be sound: follow them both
      // so that their problems show now rather than after the fork gets its arrow.
      report(ProblemKind::ForkWithoutArrow, x, y, "fork without an arrow");
      push(x + kDirDx[left], y + kDirDy[left], left);
      push(x + kDirDx[right], y + kDirDy[right], right);
    } else if (!l && !r) report(ProblemKind::DeadEnd, x, y, "dead end");
    else if (l) push(x + kDirDx[left], y + kDirDy[left], left);
    else push(x + kDirDx[right], y + kDirDy[right], right);
  }

  // Every way a convict can walk: states are (cell, direction it entered with).
  void followWays() {
    push(12, 24, 2);
    while (!queue_.empty()) {
      const auto [x, y, d] = queue_.front();
      queue_.pop_front();
      const int ax = x + kDirDx[d], ay = y + kDirDy[d];
      if (isCar(m_, ax, ay)) {
        carReached_[ax * 25 + ay] = true;
        continue;
      }
      const std::vector<int> hs = levelfiles::playHeadings(m_.at(x, y));
      if (hs.empty()) wallRule(x, y, d);
      for (int h : hs) {
        if (h == d || h == (d + 2) % 4) {
          wallRule(x, y, d);
          continue;
        }
        const int nx = x + kDirDx[h], ny = y + kDirDy[h];
        if (!isFloor(m_, nx, ny)) report(ProblemKind::ArrowIntoWall, x, y, "the arrow can turn a convict into a closed cell");
        else push(nx, ny, h);
      }
    }
    for (int x = 0; x < 25; ++x)
      for (int y = 0; y < 25; ++y)
        if (isCar(m_, x, y) && !carReached_[x * 25 + y])
          report(ProblemKind::UnreachableCar, x, y, "no convict can reach this car");
  }

  const MapData& m_;
  std::vector<MapProblem> problems_;
  std::set<std::tuple<ProblemKind, int, int>> reported_;
  std::array<bool, 625 * 4> seen_{};
  std::array<bool, 625> carReached_{};
  std::deque<std::array<int, 3>> queue_;
};

}  // namespace

std::vector<MapProblem> checkMap(const MapData& map) { return Checker(map).run(); }

std::string describeProblem(const MapProblem& p) {
  if (p.x < 0) return p.reason;
  return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + "): " + p.reason;
}

}  // namespace editor

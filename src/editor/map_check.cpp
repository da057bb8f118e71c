/*
 * Walks a MapData the way convicts would, to list rule breaks and, for a map without any, the open
 * floor no way reaches. A Checker runs once per map. run checks the frame, gate and jail walls
 * first, and follows ways only when nothing is wrong yet and a car exists. followWays explores
 * states of (cell, entering heading) breadth-first from the gate, marking them in seen_, which
 * warnings reads afterwards.
 */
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

  // The open floor outside the jail block that no way enters, a warning per stretch.
  std::vector<MapProblem> warnings() {
    // run fills seen_ as it walks. With any problem the walk may not have happened, so no warnings
    // are given.
    if (!run().empty()) return {};
    std::array<bool, 625> entered{};
    // A cell counts as entered when it was reached with any of the four headings. The state index
    // is (x * 25 + y) * 4 + d, so i / 4 is the cell.
    for (int i = 0; i < 625 * 4; ++i) entered[i / 4] = entered[i / 4] || seen_[i];
    std::array<bool, 625> done{};
    std::vector<MapProblem> out;
    for (int x = 0; x < 25; ++x)
      for (int y = 0; y < 25; ++y) {
        if (done[x * 25 + y] || entered[x * 25 + y] || !isFloor(m_, x, y) || inJailBlock(x, y)) continue;
        // The whole stretch of unentered floor around it is one warning.
        std::deque<std::pair<int, int>> todo{{x, y}};
        done[x * 25 + y] = true;
        while (!todo.empty()) {
          const auto [cx, cy] = todo.front();
          todo.pop_front();
          for (int d = 0; d < 4; ++d) {
            const int nx = cx + kDirDx[d], ny = cy + kDirDy[d];
            if (!isFloor(m_, nx, ny) || inJailBlock(nx, ny) || done[nx * 25 + ny] || entered[nx * 25 + ny]) continue;
            done[nx * 25 + ny] = true;
            todo.push_back({nx, ny});
          }
        }
        // The warning sits at the stretch's first cell in the x-major scan, and the last field
        // marks it as a warning.
        out.push_back({ProblemKind::UnenteredLane, x, y, problemName(ProblemKind::UnenteredLane), true});
      }
    return out;
  }

  std::vector<MapProblem> run() {
    checkFrame();
    bool anyCar = false;
    for (const auto& cell : m_.cells) anyCar = anyCar || cell.car;
    // NoCar is reported even when the frame has problems. The walk needs both a sound frame and a
    // car.
    if (!anyCar) report(ProblemKind::NoCar, -1, -1);
    else if (problems_.empty()) followWays();
    return std::move(problems_);
  }

 private:
  void report(ProblemKind kind, int x, int y) {
    // insert's second member is false for a repeat of kind and cell, so each is listed once, in
    // the order first reported.
    if (reported_.insert({kind, x, y}).second) problems_.push_back({kind, x, y, problemName(kind)});
  }

  void checkFrame() {
    for (int x = 0; x < 25; ++x)
      for (int y = 0; y < 25; ++y) {
        const bool border = x == 0 || y == 0 || x == 24 || y == 24;
        // The jail block's bottom row lies on the border at y 24 and is exempt.
        if (border && !inJailBlock(x, y) && isFloor(m_, x, y))
          report(ProblemKind::OpenBorder, x, y);
        // Zero from carLanePattern means the game's car placement finds no lane end here.
        if (isCar(m_, x, y) && gameplay::carLanePattern(m_, x, y) == 0)
          report(ProblemKind::CarOffLaneEnd, x, y);
      }
    if (!isFloor(m_, 12, 22)) report(ProblemKind::BlockedGate, 12, 22);
    for (int x = 8; x <= 16; ++x)
      if (x != 12 && !isWall(m_, x, 22)) report(ProblemKind::OpenJail, x, 22);
    for (int y = 23; y <= 24; ++y)
      for (int x : {7, 17})
        if (!isWall(m_, x, y)) report(ProblemKind::OpenJail, x, y);
  }

  void push(int x, int y, int d) {
    if (!isFloor(m_, x, y)) {
      report(ProblemKind::GatePath, x, y);
      return;
    }
    // The only jail cells a way may enter are (12, 23) and (12, 24) with heading 2, up. That is
    // how the walk leaves the jail from its start.
    if (inJailBlock(x, y) && !(x == 12 && (y == 23 || y == 24) && d == 2)) {
      report(ProblemKind::JailReentry, x, y);
      return;
    }
    // Each (cell, heading) state is queued at most once, which bounds the walk to 625 * 4 states
    // and ends loops.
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
    // Example: heading 2 has sides 3 and 1, and heading 0 has sides 1 and 3.
    const int left = (d + 1) % 4, right = (d + 3) % 4;
    const bool l = isFloor(m_, x + kDirDx[left], y + kDirDy[left]);
    const bool r = isFloor(m_, x + kDirDx[right], y + kDirDy[right]);
    if (l && r) {
      // Whichever way the game takes here, both branches must be sound: follow them both
      // so that their problems show now rather than after the fork gets its arrow.
      report(ProblemKind::ForkWithoutArrow, x, y);
      push(x + kDirDx[left], y + kDirDy[left], left);
      push(x + kDirDx[right], y + kDirDy[right], right);
    } else if (!l && !r) report(ProblemKind::DeadEnd, x, y);
    else if (l) push(x + kDirDx[left], y + kDirDy[left], left);
    else push(x + kDirDx[right], y + kDirDy[right], right);
  }

  // Every way a convict can walk: states are (cell, direction it entered with).
  void followWays() {
    // The walk starts in the jail's bottom gate-column cell heading up, so it passes the gate (12,
    // 23) to (12, 22).
    push(12, 24, 2);
    while (!queue_.empty()) {
      const auto [x, y, d] = queue_.front();
      queue_.pop_front();
      const int ax = x + kDirDx[d], ay = y + kDirDy[d];
      // A car ahead ends the way before the cell's arrow is looked at, and that car counts as
      // reached.
      if (isCar(m_, ax, ay)) {
        carReached_[ax * 25 + ay] = true;
        continue;
      }
      const std::vector<int> hs = levelfiles::playHeadings(m_.at(x, y));
      if (hs.empty()) wallRule(x, y, d);
      for (int h : hs) {
        // A heading along or against the way in falls back to the wall rule with the way-in
        // heading. Repeated calls add nothing, as push and report drop repeats.
        if (h == d || h == (d + 2) % 4) {
          wallRule(x, y, d);
          continue;
        }
        const int nx = x + kDirDx[h], ny = y + kDirDy[h];
        // Every heading is followed, as any may be set in play. A heading into a closed cell is
        // reported at the arrow's own cell.
        if (!isFloor(m_, nx, ny)) report(ProblemKind::ArrowIntoWall, x, y);
        else push(nx, ny, h);
      }
    }
    // Any car whose cell was never ahead of a walked state is unreachable.
    for (int x = 0; x < 25; ++x)
      for (int y = 0; y < 25; ++y)
        if (isCar(m_, x, y) && !carReached_[x * 25 + y])
          report(ProblemKind::UnreachableCar, x, y);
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

std::vector<MapProblem> mapWarnings(const MapData& map) { return Checker(map).warnings(); }

std::vector<MapProblem> reviewMap(const MapData& map) {
  std::vector<MapProblem> all = checkMap(map);
  // mapWarnings walks the map again in a fresh Checker. It runs only when the first check found
  // nothing.
  if (all.empty()) all = mapWarnings(map);
  return all;
}

const char* problemName(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::GatePath: return "way into a wall";
    case ProblemKind::ForkWithoutArrow: return "fork without an arrow";
    case ProblemKind::DeadEnd: return "dead end";
    case ProblemKind::OpenBorder: return "open border";
    case ProblemKind::CarOffLaneEnd: return "car off a lane end";
    case ProblemKind::ArrowIntoWall: return "arrow into a wall";
    case ProblemKind::UnreachableCar: return "unreachable car";
    case ProblemKind::BlockedGate: return "blocked gate";
    case ProblemKind::OpenJail: return "open jail wall";
    case ProblemKind::NoCar: return "no car";
    case ProblemKind::JailReentry: return "way back into the jail";
    case ProblemKind::UnenteredLane: return "lane nobody enters";
  }
  return "problem";
}

const char* problemWhy(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::GatePath: return "a convict's way runs into a closed cell, where it stops";
    case ProblemKind::ForkWithoutArrow: return "convicts take one side of a fork by a fixed rule; an arrow lets the player choose";
    case ProblemKind::DeadEnd: return "a convict who walks in here reaches no car";
    case ProblemKind::OpenBorder: return "the maze must be closed all round, or convicts walk off the grid";
    case ProblemKind::CarOffLaneEnd: return "the game parks a car only at the closed end of a lane one cell wide";
    case ProblemKind::ArrowIntoWall: return "one of the arrow's headings sends convicts into a closed cell";
    case ProblemKind::UnreachableCar: return "no way from the gate leads here, however the arrows are turned";
    case ProblemKind::BlockedGate: return "the cell above the gate must be open for convicts to leave the jail";
    case ProblemKind::OpenJail: return "the jail must be walled in apart from its gate";
    case ProblemKind::NoCar: return "convicts escape only into cars of their colour";
    case ProblemKind::JailReentry: return "convicts must not walk back into the jail block";
    case ProblemKind::UnenteredLane: return "no convict's way enters this open floor, however the arrows are turned";
  }
  return "";
}

std::string describeProblem(const MapProblem& p) {
  const std::string text = p.reason + ": " + problemWhy(p.kind);
  // Example: "(3, 5): dead end: a convict who walks in here reaches no car". A warning puts
  // "warning: " before the cell, and NoCar, with x -1, has no cell part.
  const std::string where = p.x < 0 ? "" : "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + "): ";
  return (p.warning ? "warning: " : "") + where + text;
}

}  // namespace editor

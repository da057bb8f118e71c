#include "shell/tutorial.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "gameplay/route.h"
#include "gameplay/rules.h"
#include "platform/platform.h"
#include "render/camera.h"
#include "render/flat_canvas.h"
#include "render/font.h"
#include "render/hud.h"
#include "render/overlay_draw.h"
#include "render/view_setup.h"
#include "shell/game.h"
#include "shell/overlay_parts.h"
#include "shell/start_pose.h"

namespace shell {
namespace {

// Where a point of the world shows on the virtual screen, as the level's camera sees it.
std::optional<std::pair<int, int>> onScreen(const gameplay::OrbitCamera& camera, float wx, float wy, float wz) {
  return render::virtualScreenPoint(camera, wx, wy, wz);
}

// A note: its text in a small panel at box, and, when the point shows, a line from the
// box's edge nearest the point to a ring round it.
void note(Game& game, std::optional<std::pair<int, int>> at, const NoteBox& box, std::string_view text) {
  if (at) {
    const auto [sx, sy] = noteLineStart(box, at->first, at->second);
    render::drawPointerMark(sx, sy, at->first, at->second);
  }
  render::drawPanel(box.x0, box.y0, box.x1, box.y1);
  render::printText(game.fonts.font2, box.x0 + 10, box.y0 + 5, text, 0, 1.0f, true);
}

// The arrow to point at: the first turning arrow (a fixed one cannot be clicked) on the
// way the first convict out of the jail walks that the pose shows on the screen, clear of
// the walls; else the seen turning arrow nearest the gate; else the first turning arrow
// on that way, or of the map. And a car: the one that way ends at, else the first of the
// map (x outer), that shows over the walls; else one on the screen; else any.
void choosePointerCells(const levelfiles::MapData& map, const gameplay::OrbitCamera& camera, PlayOverlays& o) {
  o.pointerArrow.reset();
  o.pointerCar.reset();
  const float top = wallTop(map);
  const std::array<float, 3> eye = render::eyePosition(camera);
  const auto turning = [&](int x, int y) { return map.at(x, y).arrow != 0 && map.at(x, y).arrowKind <= 9; };
  const auto shown = [&](int x, int y) {
    const auto at = onScreen(camera, 1.5f * float(x), kArrowPlane, 1.5f * float(y));
    return at && at->second < kNoteArea.y1;
  };
  const auto seen = [&](int x, int y, float height = kArrowPlane) {
    return shown(x, y) && seenOverWalls(map, eye, top, x, y, height);
  };
  using Cell = std::pair<int, int>;
  const gameplay::Convict leaver = gameplay::leavingJail(0);
  const gameplay::Route route = gameplay::predictRoute(map, leaver);
  std::optional<Cell> firstOnWay, seenOnWay, seenNearGate, anyTurning;
  std::vector<Cell> cars;
  for (const gameplay::RouteCell& c : route.cells) {
    if (!levelfiles::inGrid(c.x, c.y) || !turning(c.x, c.y)) continue;
    if (!firstOnWay) firstOnWay = Cell{c.x, c.y};
    if (seen(c.x, c.y)) {
      seenOnWay = Cell{c.x, c.y};
      break;
    }
  }
  int nearest = 1 << 30;
  for (int x = 0; x < levelfiles::kGridSize; ++x) {
    for (int y = 0; y < levelfiles::kGridSize; ++y) {
      if (map.at(x, y).car != 0) cars.push_back(Cell{x, y});
      if (!turning(x, y)) continue;
      if (!anyTurning) anyTurning = Cell{x, y};
      const int distance = std::abs(x - leaver.x) + std::abs(y - leaver.y);
      if (!seenOnWay && distance < nearest && seen(x, y)) {
        nearest = distance;
        seenNearGate = Cell{x, y};
      }
    }
  }
  o.pointerArrow = seenOnWay ? seenOnWay : seenNearGate ? seenNearGate : firstOnWay ? firstOnWay : anyTurning;
  // A car stands above the arrows' plane: its roof shows over lower walls.
  if (route.carX >= 0 && levelfiles::inGrid(route.carX, route.carY) && map.at(route.carX, route.carY).car != 0)
    cars.insert(cars.begin(), Cell{route.carX, route.carY});
  for (const Cell& car : cars)
    if (!o.pointerCar && seen(car.first, car.second, kCarRoof)) o.pointerCar = car;
  for (const Cell& car : cars)
    if (!o.pointerCar && shown(car.first, car.second)) o.pointerCar = car;
  if (!o.pointerCar && !cars.empty()) o.pointerCar = cars.front();
}

}  // namespace

const char* adviceWord(TutorialAdvice advice) {
  switch (advice) {
    case TutorialAdvice::None: return "none";
    case TutorialAdvice::Turn: return "turn";
    case TutorialAdvice::Click: return "click";
    case TutorialAdvice::Leave: return "leave";
  }
  return "none";
}

namespace {

const char* colourWord(int colour) {
  static const char* const kNames[] = {"blue", "black", "green", "red", "yellow"};
  return colour >= 0 && colour < 5 ? kNames[colour] : "next";
}

// What the arrow's pointer says: read from the way the convict that reaches the arrow
// next would walk, so that it says when to click as the route marks would show it.
std::pair<TutorialAdvice, std::string> arrowAdvice(const gameplay::World& w, std::pair<int, int> cell) {
  const auto preview = gameplay::previewRouteThrough(w, cell.first, cell.second);
  if (!preview) return {TutorialAdvice::Turn, std::string(kArrowNote)};
  const std::string colour = colourWord(preview->colour);
  switch (preview->route.end) {
    case gameplay::RouteEnd::Escapes:
      return {TutorialAdvice::Leave, "Leave it: the " + colour + " convict's way ends at its car"};
    case gameplay::RouteEnd::Shot:
      return {TutorialAdvice::Click, "Click it: the " + colour + " convict's way ends at a car that shoots"};
    default:
      return {TutorialAdvice::Click, "Click it: the " + colour + " convict's way leads to no car"};
  }
}

}  // namespace

int noteWidth(std::string_view text) { return int(text.size()) * 10 + 20; }

NoteBox centreNoticeBox(size_t bannerLength) {
  // The banner at y 350 and "Paused" at 350 or 400, both centred at scale 2.
  const size_t widest = std::max<size_t>(bannerLength, 6);
  const int x0 = render::bannerX(widest);
  return {x0 - 6, 344, x0 + 20 * int(widest) + 14, 440};
}

namespace {

bool overlaps(const NoteBox& a, const NoteBox& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool inside(const NoteBox& b, int x, int y) { return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1; }

// Whether the line from (x0, y0) to (x1, y1), short of its last 18 pixels (the ring),
// crosses the box.
bool lineCrosses(const NoteBox& b, int x0, int y0, int x1, int y1) {
  const double dx = x1 - x0, dy = y1 - y0;
  const double length = std::sqrt(dx * dx + dy * dy);
  for (double t = 0; t + 18.0 < length; t += 2.0) {
    if (inside(b, int(std::lround(x0 + dx * t / length)), int(std::lround(y0 + dy * t / length)))) return true;
  }
  return false;
}

}  // namespace

std::pair<int, int> noteLineStart(const NoteBox& box, int px, int py) {
  const int x = std::clamp(px, box.x0, box.x1), y = std::clamp(py, box.y0, box.y1);
  if (py >= box.y1) return {x, box.y1};
  if (py <= box.y0) return {x, box.y0};
  return {px < box.x0 ? box.x0 : box.x1, y};
}

NoteBox placeNote(int px, int py, int width, const std::vector<NoteBox>& avoid) {
  const auto clampX = [&](int x0) { return std::clamp(x0, kNoteArea.x0, kNoteArea.x1 - width); };
  const NoteBox candidates[] = {
      {clampX(px - 120), py - 110, 0, 0},       // above
      {clampX(px - 120), py + 60, 0, 0},        // below
      {px - 60 - width, py - 13, 0, 0},         // left
      {px + 60, py - 13, 0, 0},                 // right
      {clampX(px - 120), py - 170, 0, 0},       // higher up
      {clampX(px - 120), py + 120, 0, 0},       // further down
  };
  std::optional<NoteBox> onScreenFirst;
  for (NoteBox b : candidates) {
    b.x1 = b.x0 + width;
    b.y1 = b.y0 + 26;
    if (b.x0 < kNoteArea.x0 || b.x1 > kNoteArea.x1 || b.y0 < kNoteArea.y0 || b.y1 > kNoteArea.y1) continue;
    if (!onScreenFirst) onScreenFirst = b;
    const auto [sx, sy] = noteLineStart(b, px, py);
    const bool clear = std::none_of(avoid.begin(), avoid.end(), [&](const NoteBox& a) {
      return overlaps(a, b) || lineCrosses(a, sx, sy, px, py);
    });
    if (clear) return b;
  }
  if (onScreenFirst) return *onScreenFirst;
  const int x0 = clampX(px - 120), y0 = std::clamp(py - 110, kNoteArea.y0, kNoteArea.y1 - 26);
  return {x0, y0, x0 + width, y0 + 26};
}

void startTutorialIfDue(Game& game) {
  const LevelRun& run = game.overlays.run;
  PlayerRecords& records = game.records;
  if (!run.campaign || run.level < 1 || run.level > kTutorialLevels || records.tutorialOff) return;
  if (records.tutorialDone.count(run.level)) return;
  game.overlays.tutorialShowing = true;
  game.overlays.pointerArrow.reset();
  game.overlays.pointerCar.reset();
  game.overlays.pointersChosen = false;
  records.tutorialDone.insert(run.level);
  if (!savePlayerRecords(kRecordsFile, records)) game.log.logWarning("Player records not saved in %s", kRecordsFile);
}

void drawTutorial(Game& game) {
  game.overlays.arrowAdvice = int(TutorialAdvice::None);
  if (!game.overlays.tutorialShowing || game.records.tutorialOff) return;
  const gameplay::World& w = game.world;
  const gameplay::OrbitCamera& c = w.camera;
  // Chosen in the first frame they show, as that frame's camera and viewport see the map.
  if (!game.overlays.pointersChosen) {
    choosePointerCells(w.map, c, game.overlays);
    game.overlays.pointersChosen = true;
  }
  // The centre of the screen belongs to the level's banner and the paused notice, the
  // top left corner to the line on T; the notes keep clear of them and of each other.
  std::vector<NoteBox> taken = {centreNoticeBox(w.bannerText.size()), kHideLineBox, kRulesBox};
  render::drawPanel(kRulesBox.x0, kRulesBox.y0, kRulesBox.x1, kRulesBox.y1);
  int lineY = kRulesBox.y0 + 5;
  for (std::string_view line : kRuleLines) {
    render::printText(game.fonts.font2, kRulesBox.x0 + 10, lineY, line, 0, 0.8f, true);
    lineY += 16;
  }
  constexpr std::string_view kCounterNote = "escaped so far / needed to win";
  const NoteBox counter{420, 670, 420 + noteWidth(kCounterNote), 696};
  taken.push_back(counter);
  note(game, std::make_pair(540, 728), counter, kCounterNote);
  const auto pointer = [&](std::optional<std::pair<int, int>> cell, std::string_view text) {
    std::optional<std::pair<int, int>> at;
    if (!cell) return at;
    at = onScreen(c, 1.5f * float(cell->first), kArrowPlane, 1.5f * float(cell->second));
    const int width = noteWidth(text);
    const NoteBox box = at ? placeNote(at->first, at->second, width, taken)
                           : NoteBox{20, kRulesBox.y1 + 8, 20 + width, kRulesBox.y1 + 34};
    taken.push_back(box);
    note(game, at, box, text);
    return at;
  };
  if (game.overlays.pointerArrow) {
    const auto [advice, text] = arrowAdvice(w, *game.overlays.pointerArrow);
    if (const auto at = pointer(game.overlays.pointerArrow, text)) {
      game.overlays.arrowAdvice = int(advice);
      game.overlays.arrowAdviceAt = *at;
    }
  }
  pointer(game.overlays.pointerCar, "A car takes convicts of its colour");
  // On a panel of its own: in the overview the maze's light stone reaches up to it.
  render::drawPanel(kHideLineBox.x0 - 8, kHideLineBox.y0 - 5, kHideLineBox.x1, kHideLineBox.y1 + 5);
  render::printText(game.fonts.font2, kHideLineBox.x0, kHideLineBox.y0, "T: hide these pointers", 0, 1.0f, true);
}

bool tutorialKey(Game& game, int key) {
  if (!game.overlays.tutorialShowing || key != platform::vk::LetterA + ('T' - 'A')) return false;
  game.overlays.tutorialShowing = false;
  game.records.tutorialOff = true;
  if (!savePlayerRecords(kRecordsFile, game.records)) game.log.logWarning("Player records not saved in %s", kRecordsFile);
  return true;
}

}  // namespace shell

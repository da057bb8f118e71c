#include "shell/tutorial.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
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

namespace shell {
namespace {

// The height of the arrows' plane, where the pick targets lie.
constexpr float kArrowPlane = -1.2f;
// About the height of a car's roof.
constexpr float kCarRoof = 0.0f;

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

// Whether the eye sees the point of the cell at the height over the walls: no wall cell
// between them stands higher than the line of sight where it crosses it.
bool seenFrom(const levelfiles::MapData& map, const std::array<float, 3>& eye, float wallTop, int cx, int cy,
              float height) {
  const float tx = 1.5f * float(cx), ty = height, tz = 1.5f * float(cy);
  const float dx = tx - eye[0], dy = ty - eye[1], dz = tz - eye[2];
  const int samples = int(std::sqrt(dx * dx + dz * dz) / 0.25f) + 1;
  for (int i = 1; i < samples; ++i) {
    const float t = float(i) / float(samples);
    const int x = int(std::floor((eye[0] + dx * t) / 1.5f + 0.5f)), y = int(std::floor((eye[2] + dz * t) / 1.5f + 0.5f));
    if ((x == cx && y == cy) || !levelfiles::inGrid(x, y)) continue;
    if (map.at(x, y).wall != 0 && eye[1] + dy * t < wallTop) return false;
  }
  return true;
}

// The arrow to point at: the first turning arrow (a fixed one cannot be clicked) on the
// way the first convict out of the jail walks that the pose shows on the screen, clear of
// the walls; else the seen turning arrow nearest the gate; else the first turning arrow
// on that way, or of the map. And a car: the one that way ends at, else the first of the
// map (x outer), that shows over the walls; else one on the screen; else any.
void choosePointerCells(const levelfiles::MapData& map, const gameplay::OrbitCamera& camera, PlayOverlays& o) {
  o.pointerArrow.reset();
  o.pointerCar.reset();
  float wallTop = kArrowPlane;
  for (const levelfiles::WallQuad& q : map.walls)
    for (const auto& p : q.pos) wallTop = std::max(wallTop, p[1]);
  const std::array<float, 3> eye = render::eyePosition(camera);
  const auto turning = [&](int x, int y) { return map.at(x, y).arrow != 0 && map.at(x, y).arrowKind <= 9; };
  const auto shown = [&](int x, int y) {
    const auto at = onScreen(camera, 1.5f * float(x), kArrowPlane, 1.5f * float(y));
    return at && at->second < kNoteArea.y1;
  };
  const auto seen = [&](int x, int y, float height = kArrowPlane) {
    return shown(x, y) && seenFrom(map, eye, wallTop, x, y, height);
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
  std::vector<NoteBox> taken = {centreNoticeBox(w.bannerText.size()), kHideLineBox};
  constexpr std::string_view kCounterNote = "escaped so far / needed to win";
  const NoteBox counter{420, 670, 420 + noteWidth(kCounterNote), 696};
  taken.push_back(counter);
  note(game, std::make_pair(540, 728), counter, kCounterNote);
  const auto pointer = [&](std::optional<std::pair<int, int>> cell, std::string_view text) {
    if (!cell) return;
    const auto at = onScreen(c, 1.5f * float(cell->first), kArrowPlane, 1.5f * float(cell->second));
    const int width = noteWidth(text);
    const NoteBox box = at ? placeNote(at->first, at->second, width, taken) : NoteBox{20, 92, 20 + width, 118};
    taken.push_back(box);
    note(game, at, box, text);
  };
  pointer(game.overlays.pointerArrow, kArrowNote);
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

/*
 * Holds the world's setup and lookups: cell reads that are safe past the edge, convict
 * construction, per-colour jail counts with the win target and generator seed, the scoring
 * formulas, and car orientation taken from the walls around each car. countConvicts and placeCars
 * both read the loaded map, so they only mean anything once it is in place.
 */
#include "gameplay/world.h"

namespace gameplay {
namespace {

using levelfiles::MapCell;
using levelfiles::MapData;

// What every neighbour test beyond the grid's edge sees.
constexpr MapCell kOutside{};

bool isFloor(const MapData& m, int x, int y) { return cellAt(m, x, y).floor != 0; }
bool isWall(const MapData& m, int x, int y) { return cellAt(m, x, y).wall != 0; }

}  // namespace

const MapCell& cellAt(const MapData& map, int x, int y) {
  // Off-grid coordinates share one empty cell, so a neighbour test at the edge needs no bounds
  // check of its own.
  if (!levelfiles::inGrid(x, y)) return kOutside;
  return map.at(x, y);
}

Convict makeConvict(int prevX, int prevY, int x, int y, int colour, double startProgress) {
  Convict c;
  c.prevX = static_cast<int16_t>(prevX);
  c.prevY = static_cast<int16_t>(prevY);
  c.x = static_cast<int16_t>(x);
  c.y = static_cast<int16_t>(y);
  // The direction is the step from the previous cell to the current one: a convict leaving the
  // jail from (12, 25) to (12, 24) gets dx 0 and dy -1.
  c.dx = static_cast<int16_t>(x - prevX);
  c.dy = static_cast<int16_t>(y - prevY);
  c.colour = static_cast<int16_t>(colour);
  c.progress = startProgress;
  return c;
}

int16_t targetFor(int jailTotal, int difficulty) {
  // The target is truncated: 7 convicts on easy need 4, since 7 × 0.6 = 4.2.
  if (difficulty == 1) return static_cast<int16_t>(jailTotal * 0.6);
  if (difficulty == 2) return static_cast<int16_t>(jailTotal * 0.8);
  return static_cast<int16_t>(jailTotal);
}

int32_t escapeReward(int difficulty) { return 75 * difficulty + 275; }

int32_t afterDeathPenalty(int32_t score, int difficulty) {
  // Below the threshold the score drops to 0. At difficulty 2, any score under 900 becomes 0,
  // while 1200 becomes 1200 − 700 = 500.
  if (score < 1100 - 100 * difficulty) return 0;
  return score - (500 + 100 * difficulty);
}

void countConvicts(World& w, uint32_t nowMs) {
  w.remaining.fill(0);
  w.present.fill(0);
  w.jailCount = 0;
  w.releasedCount = 0;
  // Only the low 16 bits of the per-car count are used.
  const int16_t perCar = static_cast<int16_t>(w.map.convictsPerCar & 0xffff);
  for (const MapCell& cell : w.map.cells) {
    // A car of a colour outside 0..4 (a damaged file) releases nobody.
    if (!cell.car || cell.colour >= kColourCount) continue;
    w.remaining[cell.colour] = static_cast<int16_t>(w.remaining[cell.colour] + perCar);
    w.present[cell.colour] = 1;
    w.jailCount = static_cast<int16_t>(w.jailCount + perCar);
  }
  w.targetCount = targetFor(w.jailCount, w.difficulty);
  w.rng.seed(nowMs);
  w.lastColour = kNoColour;
}

int carLanePattern(const MapData& m, int x, int y) {
  // Each test needs floor next to the car, with walls on both sides of that floor cell. The first
  // side that matches decides the pattern.
  if (x > 0 && isFloor(m, x - 1, y) && y > 0 && isWall(m, x - 1, y - 1) && isWall(m, x - 1, y + 1)) return 1;
  if (x < 24 && isFloor(m, x + 1, y) && y > 0 && y < 24 && isWall(m, x + 1, y - 1) && isWall(m, x + 1, y + 1))
    return 2;
  if (y > 0 && isFloor(m, x, y - 1) && x > 0 && x < 24 && isWall(m, x + 1, y - 1) && isWall(m, x - 1, y - 1))
    return 3;
  if (y < 24 && isFloor(m, x, y + 1) && x > 0 && x < 24 && isWall(m, x + 1, y + 1) && isWall(m, x - 1, y + 1))
    return 4;
  return 0;
}

void placeCars(World& w) {
  // Heading and shift per pattern 1..4.
  constexpr uint8_t kHeading[5] = {0, 1, 1, 0, 0};
  // Patterns 1 and 2 (lane to the west or east) get heading 1, and patterns 3 and 4 get heading 0.
  // Index 0 is unused because pattern 0 is skipped.
  constexpr float kShift[5] = {0.0f, -10.0f, 10.0f, 10.0f, -10.0f};
  MapData& m = w.map;
  for (int x = 0; x < levelfiles::kGridSize; ++x) {
    for (int y = 0; y < levelfiles::kGridSize; ++y) {
      MapCell& cell = m.at(x, y);
      if (!cell.car) continue;
      const int pattern = carLanePattern(m, x, y);
      if (pattern == 0) continue;
      cell.heading = kHeading[pattern];
      cell.carShift = kShift[pattern];
    }
  }
}

}  // namespace gameplay

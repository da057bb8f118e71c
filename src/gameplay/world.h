#pragma once
// The level in play: the map, the walking convicts, the counters and the state of the
// level sequence. Plain data; the rules (rules.h) and the level flow (level_flow.h) change it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "levelfiles/map_format.h"

namespace gameplay {

inline constexpr int kColourCount = 5;
inline constexpr uint8_t kNoColour = 50;
inline constexpr double kStepLength = 30.0;  // progress units per cell

// The game's rand(): the same sequence for the same seed on every machine.
struct Random {
  uint32_t state = 1;
  void seed(uint32_t s) { state = s; }
  int next() {  // 0..32767
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) & 0x7fff);
  }
};

// One walking person. Copied when the array changes, so it holds no pointers.
struct Convict {
  int16_t prevX = 0, prevY = 0;  // cell it walks from
  int16_t x = 0, y = 0;          // cell it walks to
  int16_t dx = 0, dy = 0;        // step direction
  float drawX = 0, drawZ = 0;    // offsets of the last placement, in cells
  int16_t bodyAngle = 0;
  double progress = 0;           // 0..30 along the step
  uint8_t turning = 0;
  float turnAngle = 0, turnBase = 0;
  uint8_t turnDecreasing = 0;
  float animFrame = 0;
  int16_t colour = 0;
  int16_t alpha = 255;
  uint8_t alive = 1;
  uint8_t justShot = 0;
  int16_t number = 0;            // 1 for the first convict released in the level, 2 ...
  float worldX = 0, worldZ = 0;  // game-space position of the last placement
};

Convict makeConvict(int prevX, int prevY, int x, int y, int colour, double startProgress);

// Orbit camera values that every level start resets; the shell's input changes them.
struct OrbitCamera {
  int16_t distance = 30;
  float angle = 0;
  float heightFactor = 0;
  bool overview = false;        // looking straight down on the whole maze instead
  float panX = 0, panZ = 0;     // the point looked at, moved from the grid centre
  bool operator==(const OrbitCamera&) const = default;
};

struct World {
  // What the map file holds (header, grid, walls). Arrows and car cells change in play.
  levelfiles::MapData map;
  std::vector<Convict> convicts;  // release order

  std::array<int16_t, kColourCount> remaining{};  // per colour, still inside the jail
  std::array<uint8_t, kColourCount> present{};    // per colour, the map has such a car
  int16_t jailCount = 0;
  int16_t releasedCount = 0;  // convicts out of the jail so far in this level
  int16_t targetCount = 0;
  int16_t escapedCount = 0;
  int16_t deadCount = 0;
  uint8_t lastColour = kNoColour;
  uint32_t nextReleaseMs = 0;
  Random rng;

  // Level sequence and scoring.
  uint8_t difficulty = 2;  // 1 easy, 2 normal, 3 hard
  int32_t score = 0;
  int32_t bankedScore = 0;
  int32_t levelStartScore = 0;  // the score the level in play started with
  uint16_t campaignLevel = 0;
  uint8_t customMode = 0;
  uint16_t customCount = 0;
  uint16_t customIndex = 0;
  std::vector<std::string> customMarked;  // texts of the marked custom rows, in list order

  std::string bannerText;
  uint32_t bannerUntil = 0;

  OrbitCamera camera;
  int16_t cameraSetting = 30;  // the options' camera distance; what a level start resets to

  // Frame counts of the running and dying convict models (set from the loaded models).
  int runningFrames = 1;
  int dyingFrames = 1;
};

// The cell at (x, y); beyond the grid an empty cell: neither floor, wall, arrow nor car.
const levelfiles::MapCell& cellAt(const levelfiles::MapData& map, int x, int y);

// Jail counts, present colours, target by difficulty, the generator's seed, last colour.
void countConvicts(World& world, uint32_t nowMs);
// Which lane end a car at (x, y) stands at: 1..4, the order placeCars tests them in
// (lane to the west, east, north, south of the car), or 0 when it stands at none.
int carLanePattern(const levelfiles::MapData& map, int x, int y);
// Orients the cars standing at the closed end of a lane.
void placeCars(World& world);
// Escapes needed to win for a jail total at a difficulty.
int16_t targetFor(int jailTotal, int difficulty);
// 75 d + 275 and the death penalty rule.
int32_t escapeReward(int difficulty);
int32_t afterDeathPenalty(int32_t score, int difficulty);

}  // namespace gameplay

#pragma once
// What a level holds and how it plays, for the level report and the level tests.
#include <array>
#include <cstdint>
#include <string>

#include "levels.h"

namespace content {

struct LevelFigures {
  int convicts = 0, colours = 0, cars = 0;
  int fixed = 0, twoWay = 0, threeWay = 0;  // arrows by kind
  int releaseMs = 0;
  // No clicks at easy, normal and hard: "W" won, "L" lost or "R" still running, then
  // escaped/target.
  std::array<std::string, 3> noClick;
  std::array<bool, 3> noClickWon{}, noClickLost{};
  double noClickShare = 0;  // escaped share of all convicts with no clicks at normal
  std::string stored;       // the stored clicks at hard; "none" without a clicks file
  bool storedWon = false;
  int clicks = 0;           // lines of the stored clicks file
  double playSeconds = 0;   // game time of the stored run
  std::string autoResult;   // the built-in player at hard
  bool autoWon = false;
  int autoFrames = 0;
  uint64_t autoWalks = 0;   // the built-in player's effort
  double figure = 0;        // difficulty
};

// Plays the level: with no clicks at every difficulty, and at hard with its stored
// clicks and with the built-in player. With writeClicks the built-in player's clicks
// replace the stored ones first when it wins.
LevelFigures measureLevel(const LevelSource& source, const CompiledLevel& level, bool writeClicks);

std::string reportHeader();
std::string reportLine(const std::string& label, const std::string& title, const LevelFigures& figures);

}  // namespace content

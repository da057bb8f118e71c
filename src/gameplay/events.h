#pragma once
// What the rules and the level flow report; the shell turns these into sounds,
// particles and screen changes, the simulator into lines of text.
#include <cstdint>
#include <string>
#include <vector>

namespace gameplay {

enum class EventType : uint8_t {
  Release,       // colour
  Shot,          // colour, worldX/worldZ (last placement) and dx/dy
  Escape,        // colour, score after the reward
  Death,         // colour, score after the penalty
  LevelWon,      // score
  LevelLost,     // score after the penalty
  LevelStarted,  // level (0 for a custom map), text = banner text
  EnterScreen,   // screenState
  Siren,
};

struct Event {
  EventType type = EventType::Release;
  int colour = 0;
  int32_t score = 0;
  float worldX = 0, worldZ = 0;
  int dx = 0, dy = 0;
  int screenState = 0;
  int level = 0;
  std::string text;
};

using Events = std::vector<Event>;

}  // namespace gameplay

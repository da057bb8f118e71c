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
  LevelStarted,  // level (0 for a custom map), text = banner text; play goes on with it
  Siren,
  ArrowTurned,   // cellX/cellY, forward: a click turned the arrows
  CampaignOver,  // no campaign level could start: the score goes to the name entry
  CustomOver,    // the marked custom maps are used up, or the next one is missing
};

struct Event {
  EventType type = EventType::Release;
  int colour = 0;
  int32_t score = 0;
  float worldX = 0, worldZ = 0;
  int dx = 0, dy = 0;
  int level = 0;
  int cellX = 0, cellY = 0;
  bool forward = true;
  int count = 0;  // LevelLost: the convicts still walking when the level was lost
  std::string text;
};

using Events = std::vector<Event>;

// The simulator's line for an event at a frame ("12 release 3"); empty for events the
// simulator does not print (level starts, sirens, turns, screen outcomes).
std::string describeEvent(int frame, const Event& event);

}  // namespace gameplay

#pragma once
// The rules every shipped map keeps, so that the game's convicts always have a defined
// way and every car can be reached.
#include <string>
#include <vector>

#include "levelfiles/map_format.h"

namespace content {

// The problems found, each naming its cell; empty when the map keeps every rule:
// the maze is closed (no open border cell outside the jail block), the cell above the
// gate is open, the jail block is walled in apart from the gate, every car stands where
// the game's car placement recognises a lane end, and on every way a convict can walk
// from the gate (over any heading of any arrow) there is no fork without an arrow, no
// dead end, no arrow heading into a wall, no way back into the jail, and every car is
// reached.
std::vector<std::string> checkLevel(const levelfiles::MapData& map);

// Which car-placement pattern (1..4) a car cell matches, 0 for none.
int carPattern(const levelfiles::MapData& map, int x, int y);

}  // namespace content

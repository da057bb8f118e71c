#pragma once
// Entering play on a map held in memory. The game itself enters play through the menus'
// play actions; tests and benchmarks that drive frames start a map with this.
#include <string>

#include "levelfiles/map_format.h"

namespace shell { struct Game; }

namespace test_support {

// Starts map as a custom level named name (the banner shows name for bannerMs), with
// the options' camera, and switches the game to the playing state.
void playMap(shell::Game& game, const levelfiles::MapData& map, const std::string& name,
             uint32_t bannerMs = 2000);

}  // namespace test_support

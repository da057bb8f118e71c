#pragma once
// The files behind the level flow: the maps it asks for are read here, from the
// campaign archive or the levels folder, and the progress file is written here.
#include <cstdint>
#include <vector>

#include "common/log.h"
#include "gameplay/events.h"
#include "gameplay/level_flow.h"
#include "gameplay/world.h"
#include "levelfiles/catalogue.h"

namespace shell {

// Reads the map a level request names into world.map and starts the level, or reports
// it missing (a missing custom map is logged). After a won campaign level the reached
// level is recorded when the archive has it, and the progress is read again. When mapFile
// is given and a level started, it receives a map file that loads on its own into the
// level's map (for the level's replay).
void loadRequestedLevel(gameplay::World& world, levelfiles::LevelCatalogue& catalogue, common::Log& log,
                        const gameplay::LevelRequest& request, uint32_t nowMs, gameplay::Events& events,
                        std::vector<uint8_t>* mapFile = nullptr);

}  // namespace shell

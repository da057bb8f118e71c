#pragma once
// The rules that move the convicts, and the player's arrow turns. Times are the
// millisecond clock; every rate is per 1/70 s multiplied by timeScale.
#include <cstdint>

#include "levelfiles/arrows.h"
#include "gameplay/events.h"
#include "gameplay/world.h"

namespace gameplay {

// A convict of the colour as the jail lets it out, stepping into the gate cell.
Convict leavingJail(int colour);

// First step of a playing frame: lets the next convict out of the jail when it is due.
void releaseConvict(World& world, uint32_t nowMs, Events& events);

// One frame of one convict's walk, turns, escape and shooting (sets justShot).
void updateConvict(World& world, Convict& convict, float timeScale);
// The same on a map alone: the walk reads nothing else of the world.
void walkConvict(const levelfiles::MapData& map, Convict& convict, float timeScale);
// The model animation and the fading of dead convicts (needs the models' frame counts).
void fadeConvict(const World& world, Convict& convict, float timeScale);
// Where the convict stands this frame: drawX/drawZ and worldX/worldZ.
void placeConvict(Convict& convict);
// Every convict in order: update, a Shot event for a just-shot one (at its last
// placement), fade, placement.
void advanceConvicts(World& world, float timeScale, Events& events);

// Player actions. turnArrow on a cell; turnArrowAt turns every cell of the grid
// when (x, y) is (0, 0).
void turnArrow(World& world, int x, int y, bool forward);
void turnArrowAt(World& world, int x, int y, bool forward);
// A click that picking resolved to cell (x, y): ignored during the banner and on
// cells without an arrow. True when an arrow was turned.
bool clickCell(World& world, int x, int y, bool forward, uint32_t nowMs);

}  // namespace gameplay

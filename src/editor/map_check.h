#pragma once
// The rules a playable map keeps, so that the game's convicts always have a defined way
// and every car can be reached. The content generator holds every shipped map to them;
// the editor and the level tool show the problems to the map's author.
#include <string>
#include <vector>

#include "levelfiles/map_format.h"

namespace editor {

enum class ProblemKind {
  GatePath,        // the way out of the jail is closed, or a way leads back into the jail
  ForkWithoutArrow,
  DeadEnd,
  OpenBorder,      // an open cell on the grid's edge outside the jail block
  CarOffLaneEnd,   // a car the game cannot place at the closed end of a lane
  ArrowIntoWall,   // an arrow heading can send a convict into a closed cell
  UnreachableCar,
  BlockedGate,     // the cell above the gate is not open
  OpenJail,        // a gap in the walls around the jail block
  NoCar,           // the map has no car at all (concerns no cell: x and y are -1)
  JailReentry,     // a way leads back into the jail block
  UnenteredLane,   // a warning: open floor no convict's way enters
};

struct MapProblem {
  ProblemKind kind;
  int x, y;            // the cell it concerns
  std::string reason;  // the rule's name for people (problemName); does not repeat the cell
  bool warning = false;  // the map plays, but probably not as meant
  bool operator==(const MapProblem&) const = default;
};

// Each rule's one wording, the same in the editor's panel, korvana-level check and the
// content build: its name ("dead end") and why it matters, in one line a designer reads
// without the rules in mind.
const char* problemName(ProblemKind kind);
const char* problemWhy(ProblemKind kind);

// The problems of a map, each once, in a stable order; empty when it keeps every rule:
// the maze is closed (no open border cell outside the jail block), the cell above the
// gate is open, the jail block is walled in apart from the gate, every car stands where
// the game's car placement recognises a lane end, and on every way a convict can walk
// from the gate (over any heading of any arrow, and both branches of a fork without an
// arrow, which is a problem itself) there is no fork without an arrow, no
// dead end, no arrow heading into a wall, no way back into the jail, and every car is
// reached. The way is only followed when the gate and the jail walls are sound and
// there is a car to reach; a map without one has the problem "no car".
// Arrows may be in their stored or their loaded headings.
std::vector<MapProblem> checkMap(const levelfiles::MapData& map);

// Warnings of a map that keeps every rule: each stretch of open floor outside the jail
// that no convict's way enters (a side lane cut off by the arrows, a pocket), once, at
// its first cell. Empty while the map has problems: then the ways are not known.
std::vector<MapProblem> mapWarnings(const levelfiles::MapData& map);
// checkMap, then mapWarnings: what the editor's panel and korvana-level check list.
std::vector<MapProblem> reviewMap(const levelfiles::MapData& map);

// "(x, y): name: why", "warning: (x, y): name: why"; without the cell for a problem of
// no cell.
std::string describeProblem(const MapProblem& problem);

}  // namespace editor

#pragma once
// Turning an arrow through the headings its kind allows.
#include <vector>

#include "levelfiles/map_format.h"

namespace levelfiles {

// Turns one cell's arrow a step forward (left button) or backward (right button).
// Kinds other than 0..9 (fixed arrows, no arrow, anything else) are left alone.
void turnArrow(MapCell& cell, bool forward);

// Every heading the cell's arrow can point in play: for kinds 0..9 the headings turning
// reaches after the load turn (that one first); for any other arrow the heading it was
// stored with. Empty for a cell without an arrow or with a heading outside 0..3.
std::vector<int> playHeadings(const MapCell& cell);

// The heading an arrow of a loaded map (loadLevelMap gave it the load turn) points in as
// play starts: the one the game draws and its convicts follow, and what any picture of
// the level shows. -1 for a cell without an arrow or with a heading outside 0..3.
int startHeading(const MapCell& loaded);

}  // namespace levelfiles

#pragma once
// Turning an arrow through the headings its kind allows.
#include "levelfiles/map_format.h"

namespace levelfiles {

// Turns one cell's arrow a step forward (left button) or backward (right button).
// Kinds other than 0..9 (fixed arrows, no arrow, anything else) are left alone.
void turnArrow(MapCell& cell, bool forward);

}  // namespace levelfiles

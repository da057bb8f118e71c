#pragma once
// How the brushes are offered to a map's author: in groups, with a name in words, a
// longer description, and a key that picks them. The brush codes stay those of
// brushes.h; only their presentation lives here.
#include <cstdint>
#include <string>
#include <vector>

namespace editor {

enum class BrushGroup { FloorAndWall, Cars, TurningArrows, FixedArrows };

struct BrushGroupInfo {
  BrushGroup group;
  const char* title;            // "Floor and wall", "Cars", ...
  std::vector<uint8_t> codes;   // in the order they are shown
};

// The groups in the order they are shown; every brush code 0..20 is in exactly one.
const std::vector<BrushGroupInfo>& brushGroups();
BrushGroup groupOf(uint8_t code);

// The headings (levelfiles::kDirDx order: 0 down, 1 left, 2 up, 3 right) an arrow brush
// points in during play, in the order clicks turn it: first the heading it starts in
// once the game has loaded the map (levelfiles::playHeadings, the game's own load
// turn), then each forward turn. Empty for a brush without an arrow.
std::vector<int> arrowTurnOrder(uint8_t code);
// "down", "left", "up", "right".
const char* headingName(int heading);

// "Floor", "Wall", "Blue car", "Arrow: right, left, up" (the turning order from the
// start), "Fixed arrow: up".
std::string brushName(uint8_t code);
// One sentence in words: "Arrow: starts pointing right; clicks turn it to left, up, then
// right again".
std::string brushDescription(uint8_t code);
// The key that picks the brush, as shown to people: "Space", "W", "1".."5", "A", "F".
// The arrow keys cycle: each press of A picks the next turning arrow, F the next fixed one.
const char* brushKey(uint8_t code);
// The tooltip: the description and its key.
std::string brushTooltip(uint8_t code);

// The brush a key picks when `current` is the brush in use: the next of the group for
// the cycling keys (backwards with `backwards`), -1 for a key that picks none. Keys are
// Qt-independent: ' ' for Space, upper-case letters, digits.
int brushForKey(char key, uint8_t current, bool backwards = false);

}  // namespace editor

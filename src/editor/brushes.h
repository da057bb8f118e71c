#pragma once
// The editor's brushes: what each BrushCode means as a map cell, and back.
#include <cstdint>

#include "levelfiles/map_format.h"

namespace editor {

// Codes 0..20 are the entries of the brush list; 21 marks the fixed jail cells.
inline constexpr int kBrushCount = 21;
inline constexpr int kPictureCount = 22;
inline constexpr uint8_t kNothingCode = 0;
inline constexpr uint8_t kWallCode = 11;
inline constexpr uint8_t kFirstCarCode = 12;
inline constexpr uint8_t kJailCode = 21;

struct Brush {
  const char* label;          // text in the brush list ("" for the jail code)
  levelfiles::MapCell cell;   // what a save writes for this code
};

// The brush of a code 0..21; any other code is treated as "Nothing".
const Brush& brushFor(uint8_t code);
inline levelfiles::MapCell cellForCode(uint8_t code) { return brushFor(code).cell; }
inline const char* brushLabel(uint8_t code) { return brushFor(code).label; }

// Reads a stored cell back into a code. A cell with none of floor, wall and car set
// keeps `previous`. Records that name no known arrow kind or car colour become
// "Nothing" rather than an unrelated brush.
uint8_t codeForCell(const levelfiles::MapCell& cell, uint8_t previous);

}  // namespace editor

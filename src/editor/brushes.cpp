/*
 * Maps each brush code to the map cell a save writes, and maps a stored cell back to a code.
 * kBrushes is indexed by code, so its order must match the code constants. The jail code 21 stores
 * as plain floor, so it reads back as code 0 until the jail block is put back.
 */
#include "editor/brushes.h"

#include <array>

namespace editor {
namespace {

using levelfiles::MapCell;

constexpr MapCell floorCell(uint8_t arrow, uint8_t kind, uint8_t heading) {
  return MapCell{1, 0, arrow, 0, 0, kind, heading, 0, 1.0f};
}
constexpr MapCell carCell(uint8_t colour) { return MapCell{0, 0, 0, 1, colour, 50, 0, 0, 1.0f}; }

constexpr std::array<Brush, kPictureCount> kBrushes = {{
    {"Nothing", floorCell(0, 50, 0)},
    {"a : L - U - R", floorCell(1, 0, 0)},
    {"a : U - R - D", floorCell(1, 1, 0)},
    {"a : R - D - L", floorCell(1, 2, 0)},
    {"a : D - L - U", floorCell(1, 3, 0)},
    {"a : L - R", floorCell(1, 4, 0)},
    {"a : U - D", floorCell(1, 5, 0)},
    {"a : D - L", floorCell(1, 6, 0)},
    {"a : L - U", floorCell(1, 7, 0)},
    {"a : P - D", floorCell(1, 8, 0)},
    {"a : P - U", floorCell(1, 9, 0)},
    {"Wall / Fence", MapCell{0, 1, 0, 0, 0, 50, 0, 0, 1.0f}},
    {"c : Blue", carCell(0)},
    {"c : Black", carCell(1)},
    {"c : Green", carCell(2)},
    {"c : Red", carCell(3)},
    {"c : Yellow", carCell(4)},
    {"a : U", floorCell(1, 16, 2)},
    {"a : R", floorCell(1, 17, 3)},
    {"a : D", floorCell(1, 18, 0)},
    {"a : L", floorCell(1, 19, 1)},
    {"", floorCell(0, 50, 0)},  // jail cell: stored like "Nothing"
}};

}  // namespace

// Codes 22 and up fall back to entry 0, Nothing.
const Brush& brushFor(uint8_t code) { return code < kBrushes.size() ? kBrushes[code] : kBrushes[0]; }

uint8_t codeForCell(const MapCell& cell, uint8_t previous) {
  if (cell.floor) {
    if (!cell.arrow) return kNothingCode;
    const uint8_t kind = cell.arrowKind;
    // Arrow kinds 0..9 become codes 1..10, and kinds 16..19 become codes 17..20, both by adding
    // one: kind 17 gives code 18, "a : R". The floor test comes first, so a floor flag wins over
    // the wall and car flags.
    if (kind <= 9 || (kind >= 16 && kind <= 19)) return static_cast<uint8_t>(kind + 1);
    return kNothingCode;
  }
  if (cell.wall) return kWallCode;
  if (cell.car) return cell.colour <= 4 ? static_cast<uint8_t>(kFirstCarCode + cell.colour) : kNothingCode;
  return previous;
}

}  // namespace editor

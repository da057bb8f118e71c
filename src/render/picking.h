#pragma once
// Picking: which arrow cell lies under the mouse, found with GL's selection mode.
#include <cstdint>
#include <optional>

#include "levelfiles/map_format.h"
#include "render/camera.h"

namespace render {

struct PickedCell {
  int x = 0, y = 0;
};

// Draws one named 2 x 2 square per arrow cell through a one-pixel pick region at the
// mouse (window pixels, y from the top) and returns the nearest hit. Cells without an
// arrow are never hit. Leaves the colour and depth buffers cleared.
std::optional<PickedCell> pickArrowCell(const levelfiles::MapData& map, const Camera& camera,
                                        int mouseX, int mouseY);

// Chooses among selection records (count, min depth, max depth, names...): the first
// record with the strictly smallest minimum depth. hits may be -1 (overflow).
// Returns the chosen record's last name, if any.
std::optional<uint32_t> nearestHitName(const uint32_t* buffer, int bufferWords, int hits);

}  // namespace render

#pragma once
// Picking: which arrow cell lies under the mouse, as GL's selection mode finds it.
#include <cstdint>
#include <optional>
#include <vector>

#include "levelfiles/map_format.h"
#include "render/camera.h"

namespace render {

struct PickedCell {
  int x = 0, y = 0;
};

// One 2 x 2 square per arrow cell, seen through a one-pixel pick region at the mouse
// (window pixels, y from the top): the nearest hit. Cells without an arrow are never hit.
// Leaves the colour and depth buffers cleared. On a software rasteriser the hits are
// computed (targetRecords): there selection mode starts a second vertex pipeline of
// the driver's, with a shader compiler of its own, for megabytes that stay for the
// rest of the run. Elsewhere the squares are drawn in selection mode.
std::optional<PickedCell> pickArrowCell(const levelfiles::MapData& map, const Camera& camera,
                                        int mouseX, int mouseY);
std::optional<PickedCell> pickArrowCellBySelection(const levelfiles::MapData& map, const Camera& camera,
                                                   int mouseX, int mouseY);

// What selection mode records for the squares: in drawing order (x outer, y inner), each
// square whose part inside the pick region's view volume is not culled, with the least
// depth of that part (0 near .. 2^32 - 1 far). None when the records would overflow the
// selection buffer (more than 128).
struct PickRecord {
  PickedCell cell;
  uint32_t minDepth = 0;
};
std::optional<std::vector<PickRecord>> targetRecords(const levelfiles::MapData& map, const Camera& camera,
                                                     int mouseX, int mouseY);
// The first record with the strictly smallest minimum depth.
std::optional<PickedCell> nearestRecord(const std::optional<std::vector<PickRecord>>& records);

// Chooses among selection records (count, min depth, max depth, names...): the first
// record with the strictly smallest minimum depth. hits may be -1 (overflow).
// Returns the chosen record's last name, if any.
std::optional<uint32_t> nearestHitName(const uint32_t* buffer, int bufferWords, int hits);

}  // namespace render

#pragma once
// The level's wall and fence quads as the renderer keeps them: one vertex buffer made
// when a level's quads are first drawn, or the map's quads in immediate mode, one after
// the other, where the driver has no buffers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "levelfiles/map_format.h"
#include "render/gl_entry_points.h"

namespace render {

class WallMesh {
 public:
  WallMesh() = default;
  WallMesh(const WallMesh&) = delete;
  WallMesh& operator=(const WallMesh&) = delete;

  // Draws the map's quads (each with its normal, coordinates and corners), from the
  // buffer when it holds this map's quads; the caller binds the texture and places them.
  // Current normal and coordinates are left as the last quad set them.
  void draw(const levelfiles::MapData& map);
  // Makes the buffer now if it does not hold the map's quads.
  void prepare(const levelfiles::MapData& map);
  // The next draw makes the buffer again (a new level may have the old level's cells).
  void forget() { stale_ = true; }
  // Counts the buffers made, so that a picture of the walls knows when it is out of date.
  uint32_t generation() const { return generation_; }
  bool useBuffer() const { return buffer_ != 0; }

 private:
  bool holds(const levelfiles::MapData& map) const;
  void release();

  BufferFunctions buffers_;
  unsigned buffer_ = 0;
  std::size_t quadCount_ = 0;
  std::array<uint8_t, levelfiles::kCellCount> wallCells_{};  // the wall flags the quads were made from
  bool built_ = false;
  bool stale_ = false;
  uint32_t generation_ = 0;
};

}  // namespace render

#pragma once
// The level's wall and fence quads as the renderer keeps them: one vertex buffer made
// when a level's quads are first drawn, or the map's quads in immediate mode, one after
// the other, where the driver has no buffers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "levelfiles/map_format.h"
#include "render/gl_entry_points.h"

namespace render {

// True when a quad is seen from eye (in the quad's own space) so nearly edge-on that its
// texture repeats many times under one pixel (pixelAngle: the angle a pixel spans, in
// radians). A software rasteriser's anisotropic filter visits every texel under such a
// pixel, past the smallest mip level too: seconds for a frame with a few hundred of them.
// Filtered plainly, their colour is the same (the texture's mean either way) at the cost
// of any other pixel; and so nearly edge-on, such a quad covers few pixels.
bool grazingQuad(const levelfiles::WallQuad& quad, const std::array<float, 3>& eye, float pixelAngle);

// The map's quads as they are drawn: where two flat tops overlap in one plane (the two
// bars of a wall cell where walls meet or cross), the part both cover is drawn by the
// earlier one only, the later one cut into the pieces around it, and both are split at
// each other's edges so that pieces meet corner to corner. Overlapping, they tie in
// depth on every pixel they share, and which one shows there would turn on the last bit
// of each interpolated depth, which a driver may compute differently from one draw to
// the next. Every other quad is kept as it is, in the map's order.
std::vector<levelfiles::WallQuad> drawnWallQuads(std::span<const levelfiles::WallQuad> walls);

class WallMesh {
 public:
  WallMesh() = default;
  WallMesh(const WallMesh&) = delete;
  WallMesh& operator=(const WallMesh&) = delete;

  // Draws the map's quads as drawnWallQuads gives them (each with its normal, coordinates
  // and corners), from the buffer when it holds this map's quads, else one by one; the
  // caller binds the texture and places them.
  // Current normal and coordinates are left as the last quad set them. On a software
  // rasteriser, quads the eye sees almost edge-on are drawn with the bound texture's
  // anisotropic filtering off (see grazingQuad), from the buffer and quad by quad alike.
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
  std::vector<levelfiles::WallQuad> quads_;  // as drawn
  std::size_t sourceCount_ = 0;                // the map's quads they were made from
  std::size_t quadCount_ = 0;
  std::array<uint8_t, levelfiles::kCellCount> wallCells_{};  // the wall flags the quads were made from
  bool software_ = false;  // the driver is a software rasteriser
  bool built_ = false;
  bool stale_ = false;
  uint32_t generation_ = 0;
};

}  // namespace render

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

// True when a quad is seen from eye (in the quad's own space) so nearly edge-on that its
// texture repeats many times under one pixel (pixelAngle: the angle a pixel spans, in
// radians). A software rasteriser's anisotropic filter visits every texel under such a
// pixel, past the smallest mip level too: seconds for a frame with a few hundred of them.
// Filtered plainly, their colour is the same (the texture's mean either way) at the cost
// of any other pixel; and so nearly edge-on, such a quad covers few pixels.
bool grazingQuad(const levelfiles::WallQuad& quad, const std::array<float, 3>& eye, float pixelAngle);

class WallMesh {
 public:
  WallMesh() = default;
  WallMesh(const WallMesh&) = delete;
  WallMesh& operator=(const WallMesh&) = delete;

  // Draws the map's quads (each with its normal, coordinates and corners), from the
  // buffer when it holds this map's quads; the caller binds the texture and places them.
  // Current normal and coordinates are left as the last quad set them. On a software
  // rasteriser, quads the eye sees almost edge-on are drawn with the bound texture's
  // anisotropic filtering off (see grazingQuad), from the buffer and quad by quad alike:
  // on llvmpipe any change of filtering between the quads (even off and on again) moves
  // which of two overlapping tops wins on some pixels, so both ways make the same changes
  // at the same quads.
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
  bool software_ = false;  // the driver is a software rasteriser
  bool built_ = false;
  bool stale_ = false;
  uint32_t generation_ = 0;
};

}  // namespace render

#pragma once
// The ground: a 256 x 256 height field drawn as 1,024 textured quads.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "render/gl_entry_points.h"

namespace common { class Log; }

namespace render {

inline constexpr int kHeightFieldSide = 256;
inline constexpr std::size_t kHeightFieldBytes = 65536;
inline constexpr int kTerrainCorners = 4096;

class Terrain {
 public:
  // Reads the height file and builds the arrays. A missing or short file gives flat
  // ground (all heights 0) and a warning; false is returned then.
  bool loadHeightField(const std::filesystem::path& path, common::Log& log);
  // Builds the quads from a complete height field.
  void buildFromHeights(std::span<const uint8_t, kHeightFieldBytes> heights);
  // Moves the arrays into vertex buffers when the driver has them; the client copies
  // of positions and coordinates are freed then.
  void uploadTerrain();
  void drawTerrain() const;
  // Frees the client arrays (the Exit key does this); drawing them afterwards draws nothing.
  void releaseClientArrays();

  bool useBuffers() const { return useBuffers_; }
  const std::array<uint8_t, kHeightFieldBytes>& heights() const { return heights_; }
  // Client arrays: 3 floats per corner for positions and normals, 2 for coordinates.
  const std::vector<float>& positions() const { return positions_; }
  const std::vector<float>& normals() const { return normals_; }
  const std::vector<float>& coords() const { return coords_; }

 private:
  std::array<uint8_t, kHeightFieldBytes> heights_{};
  std::vector<float> positions_, normals_, coords_;
  bool useBuffers_ = false;
  unsigned positionBuffer_ = 0, coordBuffer_ = 0, normalBuffer_ = 0;
  BufferFunctions buffers_;
};

}  // namespace render

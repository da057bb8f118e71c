/*
 * Turns a 256 x 256 byte height field into one textured, lit quad per 8 x 8 square of ground and
 * draws them. loadHeightField reads the file and passes the bytes to buildFromHeights, which fills
 * the three client arrays. uploadTerrain may then copy those arrays into vertex buffers and free
 * positions and coordinates. drawTerrain reads from whichever source useBuffers_ names, and
 * releaseClientArrays stops drawing only while no buffers are in use.
 */
#include "render/terrain.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "common/log.h"
#include "render/mesh.h"

namespace render {

bool Terrain::loadHeightField(const std::filesystem::path& path, common::Log& log) {
  std::array<uint8_t, kHeightFieldBytes> field{};
  std::size_t got = 0;
  // The deleter closes the file on every path out of this block. A failed open leaves got at 0, so
  // a missing file takes the same path as a short one.
  if (std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
      file) {
    got = std::fread(field.data(), 1, field.size(), file.get());
  }
  const bool complete = got == field.size();
  if (!complete) {
    // Half a field would leave a cliff; flat ground is the sane picture.
    field.fill(0);
    log.logWarning("Height field \"%s\" is missing or short, the ground is flat",
                   path.string().c_str());
  }
  // The arrays are built from the flat field too, so a bad file still gives drawable ground.
  buildFromHeights(field);
  return complete;
}

void Terrain::buildFromHeights(std::span<const uint8_t, kHeightFieldBytes> heights) {
  std::copy(heights.begin(), heights.end(), heights_.begin());
  // Clearing makes a second build replace the first instead of appending to it. The reserve fits
  // the 4,096 corners (32 x 32 quads of 4 corners each) at once.
  positions_.clear();
  normals_.clear();
  coords_.clear();
  positions_.reserve(kTerrainCorners * 3);
  normals_.reserve(kTerrainCorners * 3);
  coords_.reserve(kTerrainCorners * 2);
  auto height = [&](int x, int z) {
    // The % 256 keeps the index inside the field: on the last row and column, the far corners at
    // 256 read row or column 0.
    return float(heights_[std::size_t((z % 256) * 256 + (x % 256))]);
  };
  for (int x = 0; x < 256; x += 8) {
    for (int z = 0; z < 256; z += 8) {
      const float p[4][3] = {{float(x), height(x, z), float(z)},
                             {float(x), height(x, z + 8), float(z + 8)},
                             {float(x + 8), height(x + 8, z + 8), float(z + 8)},
                             {float(x + 8), height(x + 8, z), float(z)}};
      // Coordinates are x / 128 and z / 128, so the texture repeats twice across the 256 units.
      // For example, the quad at x = 120 spans u from 0.9375 to 1.0.
      const float t[4][2] = {{x / 128.0f, z / 128.0f},
                             {x / 128.0f, (z + 8) / 128.0f},
                             {(x + 8) / 128.0f, (z + 8) / 128.0f},
                             {(x + 8) / 128.0f, z / 128.0f}};
      // One normal serves the whole quad, taken from the cross product of its diagonal and its
      // first edge. All four corners share it, so lighting is flat per quad.
      const float a[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
      const float b[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
      float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                    a[0] * b[1] - a[1] * b[0]};
      float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      // A zero vector stays zero instead of being divided by zero.
      if (len == 0.0f) len = 1.0f;
      for (float& c : n) c /= len;
      for (int k = 0; k < 4; ++k) {
        positions_.insert(positions_.end(), p[k], p[k] + 3);
        coords_.insert(coords_.end(), t[k], t[k] + 2);
        normals_.insert(normals_.end(), n, n + 3);
      }
    }
  }
}

void Terrain::uploadTerrain() {
  // This is cleared first so that every early return leaves drawing on the client arrays.
  useBuffers_ = false;
  if (!hasGlExtension("GL_ARB_vertex_buffer_object")) {
    // Meshes built while the extension was hidden may share the context with buffers
    // bound by others; client arrays need the array buffer unbound.
    if (extensionListed(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)),
                        "GL_ARB_vertex_buffer_object"))
      buffers_.fetch();
    return;
  }
  if (!buffers_.fetch()) return;
  // Before any build, or after releaseClientArrays, positions are short and no buffer is made.
  if (positions_.size() != kTerrainCorners * 3) return;  // nothing built
  auto upload = [&](unsigned& name, const std::vector<float>& data) {
    buffers_.gen(1, &name);
    buffers_.bind(GL_ARRAY_BUFFER_ARB, name);
    buffers_.data(GL_ARRAY_BUFFER_ARB, std::ptrdiff_t(data.size() * sizeof(float)), data.data(),
                GL_STATIC_DRAW_ARB);
  };
  upload(positionBuffer_, positions_);
  upload(coordBuffer_, coords_);
  upload(normalBuffer_, normals_);
  useBuffers_ = true;
  // Normals keep their client copy, while positions and coordinates are freed.
  positions_.clear();
  positions_.shrink_to_fit();
  coords_.clear();
  coords_.shrink_to_fit();
}

void Terrain::drawTerrain() const {
  glColor4f(1, 1, 1, 1);
  // The size check guards only the client-array path: with buffers, drawing goes on after the
  // client arrays are released.
  if (!useBuffers_ && (positions_.size() != kTerrainCorners * 3 ||
                       normals_.size() != kTerrainCorners * 3 ||
                       coords_.size() != kTerrainCorners * 2))
    return;  // released or never built
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  if (useBuffers_) {
    buffers_.bind(GL_ARRAY_BUFFER_ARB, normalBuffer_);
    // With a buffer bound, the null pointer means offset 0 into that buffer. Each pointer takes
    // the buffer bound when it is set, so bind and pointer calls must alternate.
    glNormalPointer(GL_FLOAT, 0, nullptr);
    buffers_.bind(GL_ARRAY_BUFFER_ARB, positionBuffer_);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    buffers_.bind(GL_ARRAY_BUFFER_ARB, coordBuffer_);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
  } else {
    // Unbinding makes the following pointers address client memory. bind is called only when its
    // entry point was loaded.
    if (buffers_.bind != nullptr) buffers_.bind(GL_ARRAY_BUFFER_ARB, 0);
    glNormalPointer(GL_FLOAT, 0, normals_.data());
    glVertexPointer(3, GL_FLOAT, 0, positions_.data());
    glTexCoordPointer(2, GL_FLOAT, 0, coords_.data());
  }
  glDrawArrays(GL_QUADS, 0, kTerrainCorners);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void Terrain::releaseClientArrays() {
  positions_ = {};
  normals_ = {};
  coords_ = {};
}

}  // namespace render

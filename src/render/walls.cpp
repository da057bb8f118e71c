#include "render/walls.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "render/mesh.h"

namespace render {

namespace {

// Per corner: position, normal, coordinates.
constexpr int kCornerFloats = 8;
constexpr GLsizei kStride = kCornerFloats * sizeof(float);

}  // namespace

void WallMesh::release() {
  if (buffer_ != 0 && buffers_.remove != nullptr) buffers_.remove(1, &buffer_);
  buffer_ = 0;
}

bool WallMesh::holds(const levelfiles::MapData& map) const {
  if (!built_ || stale_ || map.walls.size() != quadCount_) return false;
  for (int i = 0; i < levelfiles::kCellCount; ++i)
    if (map.cells[std::size_t(i)].wall != wallCells_[std::size_t(i)]) return false;
  return true;
}

void WallMesh::prepare(const levelfiles::MapData& map) {
  if (holds(map)) return;
  release();
  built_ = true;
  stale_ = false;
  ++generation_;
  quadCount_ = map.walls.size();
  for (int i = 0; i < levelfiles::kCellCount; ++i) wallCells_[std::size_t(i)] = map.cells[std::size_t(i)].wall;
  if (quadCount_ == 0 || !hasGlExtension("GL_ARB_vertex_buffer_object") || !buffers_.fetch()) return;
  std::vector<float> corners;
  corners.reserve(quadCount_ * 4 * kCornerFloats);
  for (const levelfiles::WallQuad& q : map.walls) {
    for (int k = 0; k < 4; ++k) {
      corners.insert(corners.end(), q.pos[k], q.pos[k] + 3);
      corners.insert(corners.end(), q.normal, q.normal + 3);
      corners.insert(corners.end(), q.uv[k], q.uv[k] + 2);
    }
  }
  buffers_.gen(1, &buffer_);
  buffers_.bind(GL_ARRAY_BUFFER_ARB, buffer_);
  buffers_.data(GL_ARRAY_BUFFER_ARB, std::ptrdiff_t(corners.size() * sizeof(float)), corners.data(),
                GL_STATIC_DRAW_ARB);
}

void WallMesh::draw(const levelfiles::MapData& map) {
  prepare(map);
  if (buffer_ == 0) {
    for (const levelfiles::WallQuad& q : map.walls) {
      glBegin(GL_QUADS);
      glNormal3f(q.normal[0], q.normal[1], q.normal[2]);
      for (int k = 0; k < 4; ++k) {
        glTexCoord2f(q.uv[k][0], q.uv[k][1]);
        glVertex3f(q.pos[k][0], q.pos[k][1], q.pos[k][2]);
      }
      glEnd();
    }
    return;
  }
  buffers_.bind(GL_ARRAY_BUFFER_ARB, buffer_);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, kStride, nullptr);
  glNormalPointer(GL_FLOAT, kStride, reinterpret_cast<const void*>(3 * sizeof(float)));
  glTexCoordPointer(2, GL_FLOAT, kStride, reinterpret_cast<const void*>(6 * sizeof(float)));
  glDrawArrays(GL_QUADS, 0, GLsizei(quadCount_ * 4));
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  // What the quads drawn one by one leave behind, for what is drawn after them unlit or
  // without normals of its own (the jail).
  const levelfiles::WallQuad& last = map.walls.back();
  glNormal3f(last.normal[0], last.normal[1], last.normal[2]);
  glTexCoord2f(last.uv[3][0], last.uv[3][1]);
}

}  // namespace render

#include "render/walls.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "render/mesh.h"

namespace render {

namespace {

// Per corner: position, normal, coordinates.
constexpr int kCornerFloats = 8;
constexpr GLsizei kStride = kCornerFloats * sizeof(float);

#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif

// How many times the texture may repeat under one pixel, along the longer side of its
// footprint, before the quad counts as seen edge-on: past its smallest mip level a
// software rasteriser's anisotropic filter visits about the square of that many texels
// for each pixel.
constexpr float kMaxRepeatsPerPixel = 8.0f;

// The eye in the space of the current modelview matrix (a turn, a uniform scale and a
// move, as the camera and the wall placement make it).
std::array<float, 3> eyeInModelSpace() {
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  const float scale2 = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
  std::array<float, 3> eye{};
  if (scale2 <= 0) return eye;
  for (int i = 0; i < 3; ++i)
    eye[std::size_t(i)] = -(m[4 * i] * m[12] + m[4 * i + 1] * m[13] + m[4 * i + 2] * m[14]) / scale2;
  return eye;
}

}  // namespace

bool grazingQuad(const levelfiles::WallQuad& quad, const std::array<float, 3>& eye, float pixelAngle) {
  // The eye's distance from the plane, and from the farthest corner: the angle is
  // smallest there, and a pixel widest.
  float toPlane = 0, farthest2 = 0;
  for (int c = 0; c < 3; ++c) toPlane += quad.normal[c] * (eye[std::size_t(c)] - quad.pos[0][c]);
  for (const auto& p : quad.pos) {
    const float dx = eye[0] - p[0], dy = eye[1] - p[1], dz = eye[2] - p[2];
    farthest2 = std::max(farthest2, dx * dx + dy * dy + dz * dz);
  }
  // Behind the plane the quad is culled.
  if (toPlane < 0) return false;
  // Texture repeats per unit of length along the quad's sides, the denser one.
  float repeats = 0;
  for (int k = 0; k < 2; ++k) {
    float length2 = 0, span2 = 0;
    for (int c = 0; c < 3; ++c) length2 += (quad.pos[k + 1][c] - quad.pos[k][c]) * (quad.pos[k + 1][c] - quad.pos[k][c]);
    for (int c = 0; c < 2; ++c) span2 += (quad.uv[k + 1][c] - quad.uv[k][c]) * (quad.uv[k + 1][c] - quad.uv[k][c]);
    if (length2 > 0) repeats = std::max(repeats, std::sqrt(span2 / length2));
  }
  // A pixel at distance r spans r * pixelAngle face on, r * pixelAngle / sine seen at
  // the angle whose sine is toPlane / r: too many repeats when
  // r * pixelAngle * repeats * r / toPlane > kMaxRepeatsPerPixel.
  return farthest2 * pixelAngle * repeats > kMaxRepeatsPerPixel * toPlane;
}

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
  software_ = softwareRasteriser();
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
  if (quadCount_ == 0) return;
  if (buffer_ != 0) {
    buffers_.bind(GL_ARRAY_BUFFER_ARB, buffer_);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, kStride, nullptr);
    glNormalPointer(GL_FLOAT, kStride, reinterpret_cast<const void*>(3 * sizeof(float)));
    glTexCoordPointer(2, GL_FLOAT, kStride, reinterpret_cast<const void*>(6 * sizeof(float)));
  }
  const auto drawQuads = [&](std::size_t from, std::size_t to) {
    if (buffer_ != 0) {
      glDrawArrays(GL_QUADS, GLint(from * 4), GLsizei((to - from) * 4));
      return;
    }
    for (std::size_t i = from; i < to; ++i) {
      const levelfiles::WallQuad& q = map.walls[i];
      glBegin(GL_QUADS);
      glNormal3f(q.normal[0], q.normal[1], q.normal[2]);
      for (int k = 0; k < 4; ++k) {
        glTexCoord2f(q.uv[k][0], q.uv[k][1]);
        glVertex3f(q.pos[k][0], q.pos[k][1], q.pos[k][2]);
      }
      glEnd();
    }
  };
  GLfloat anisotropy = 1;
  if (software_) glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
  if (anisotropy <= 1.0f) {
    drawQuads(0, quadCount_);
  } else {
    // In the quads' own order, so that where two tops overlap the same one wins; runs of
    // grazing quads switch the filtering off.
    const std::array<float, 3> eye = eyeInModelSpace();
    // The angle one pixel spans (rows; the columns' is the same for square pixels).
    GLfloat projection[16];
    GLint viewport[4];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const float pixelAngle = 2.0f / std::max(1.0f, std::fabs(projection[5]) * float(std::max(1, viewport[3])));
    std::size_t runStart = 0;
    bool runGrazing = false;
    for (std::size_t i = 0; i <= quadCount_; ++i) {
      const bool grazing = i < quadCount_ && grazingQuad(map.walls[i], eye, pixelAngle);
      if (i < quadCount_ && (i == runStart || grazing == runGrazing)) {
        runGrazing = grazing;
        continue;
      }
      if (runGrazing) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
      drawQuads(runStart, i);
      if (runGrazing) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
      runStart = i;
      runGrazing = grazing;
    }
  }
  if (buffer_ != 0) {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // What the quads drawn one by one leave behind, for what is drawn after them unlit or
    // without normals of its own (the jail).
    const levelfiles::WallQuad& last = map.walls.back();
    glNormal3f(last.normal[0], last.normal[1], last.normal[2]);
    glTexCoord2f(last.uv[3][0], last.uv[3][1]);
  }
}

}  // namespace render

#include "render/walls.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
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


// A wall top as an upright-facing rectangle of the ground plan: its extent, its height
// and facing, which of its corners lies at the far x and the far z, and its coordinates
// (affine over the rectangle, as two triangles draw it).
struct FlatRect {
  float y = 0;
  bool up = true;
  float x0 = 0, x1 = 0, z0 = 0, z1 = 0;
  std::array<bool, 4> farX{}, farZ{};
  float uv[2][2][2]{};  // [far x][far z][u or v]
};

std::optional<FlatRect> flatRect(const levelfiles::WallQuad& q) {
  if (q.normal[0] != 0 || q.normal[2] != 0 || q.normal[1] == 0) return std::nullopt;
  FlatRect r;
  r.y = q.pos[0][1];
  r.up = q.normal[1] > 0;
  r.x0 = r.x1 = q.pos[0][0];
  r.z0 = r.z1 = q.pos[0][2];
  for (const auto& p : q.pos) {
    if (p[1] != r.y) return std::nullopt;
    r.x0 = std::min(r.x0, p[0]), r.x1 = std::max(r.x1, p[0]);
    r.z0 = std::min(r.z0, p[2]), r.z1 = std::max(r.z1, p[2]);
  }
  if (!(r.x0 < r.x1) || !(r.z0 < r.z1)) return std::nullopt;
  int seen = 0;
  for (int k = 0; k < 4; ++k) {
    const float x = q.pos[k][0], z = q.pos[k][2];
    if ((x != r.x0 && x != r.x1) || (z != r.z0 && z != r.z1)) return std::nullopt;
    r.farX[std::size_t(k)] = x == r.x1;
    r.farZ[std::size_t(k)] = z == r.z1;
    const int corner = int(r.farX[std::size_t(k)]) * 2 + int(r.farZ[std::size_t(k)]);
    if (seen & (1 << corner)) return std::nullopt;
    seen |= 1 << corner;
    std::copy_n(q.uv[k], 2, r.uv[corner / 2][corner % 2]);
  }
  // Cut pieces take coordinates interpolated over the rectangle: right only where the
  // two triangles map it as one plane.
  for (int c = 0; c < 2; ++c)
    if (std::fabs(r.uv[0][0][c] + r.uv[1][1][c] - r.uv[0][1][c] - r.uv[1][0][c]) > 1e-5f) return std::nullopt;
  return r;
}

bool overlap(const FlatRect& a, const FlatRect& b) {
  return a.y == b.y && a.up == b.up && a.x0 < b.x1 && b.x0 < a.x1 && a.z0 < b.z1 && b.z0 < a.z1;
}

float lerp(float a, float b, float t) { return t == 0 ? a : t == 1 ? b : a + (b - a) * t; }

// The piece [px0, px1] x [pz0, pz1] of a top, its corners in the top's own order.
levelfiles::WallQuad piece(const levelfiles::WallQuad& q, const FlatRect& r, float px0, float px1, float pz0,
                           float pz1) {
  levelfiles::WallQuad out = q;
  for (int k = 0; k < 4; ++k) {
    const float x = r.farX[std::size_t(k)] ? px1 : px0, z = r.farZ[std::size_t(k)] ? pz1 : pz0;
    out.pos[k][0] = x;
    out.pos[k][2] = z;
    const float tx = (x - r.x0) / (r.x1 - r.x0), tz = (z - r.z0) / (r.z1 - r.z0);
    for (int c = 0; c < 2; ++c)
      out.uv[k][c] = lerp(lerp(r.uv[0][0][c], r.uv[1][0][c], tx), lerp(r.uv[0][1][c], r.uv[1][1][c], tx), tz);
  }
  return out;
}

}  // namespace

std::vector<levelfiles::WallQuad> drawnWallQuads(std::span<const levelfiles::WallQuad> walls) {
  // Tops by the squares of the ground plan they reach into; a top wider than a few
  // squares (no wall the editor makes) is left whole.
  constexpr float kSquare = 2.0f;
  constexpr int kWidestSquares = 8;
  std::vector<std::optional<FlatRect>> rects(walls.size());
  std::map<std::tuple<int, int>, std::vector<std::size_t>> squares;
  const auto square = [&](float v) { return int(std::floor(v / kSquare)); };
  for (std::size_t i = 0; i < walls.size(); ++i) {
    rects[i] = flatRect(walls[i]);
    if (!rects[i]) continue;
    const FlatRect& r = *rects[i];
    if (square(r.x1) - square(r.x0) > kWidestSquares || square(r.z1) - square(r.z0) > kWidestSquares) {
      rects[i].reset();
      continue;
    }
    for (int sx = square(r.x0); sx <= square(r.x1); ++sx)
      for (int sz = square(r.z0); sz <= square(r.z1); ++sz) squares[{sx, sz}].push_back(i);
  }
  std::vector<levelfiles::WallQuad> drawn;
  drawn.reserve(walls.size());
  std::vector<std::size_t> others;
  for (std::size_t i = 0; i < walls.size(); ++i) {
    if (!rects[i]) {
      drawn.push_back(walls[i]);
      continue;
    }
    const FlatRect& r = *rects[i];
    others.clear();
    for (int sx = square(r.x0); sx <= square(r.x1); ++sx)
      for (int sz = square(r.z0); sz <= square(r.z1); ++sz)
        for (std::size_t j : squares[{sx, sz}])
          if (j != i && overlap(r, *rects[j])) others.push_back(j);
    if (others.empty()) {
      drawn.push_back(walls[i]);
      continue;
    }
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    // Cut along every edge of the tops it overlaps, earlier or later ones, so that the
    // pieces of both meet corner to corner (no corner in the middle of another's edge).
    std::vector<float> xs{r.x0, r.x1}, zs{r.z0, r.z1};
    for (std::size_t j : others) {
      for (float x : {rects[j]->x0, rects[j]->x1})
        if (x > r.x0 && x < r.x1) xs.push_back(x);
      for (float z : {rects[j]->z0, rects[j]->z1})
        if (z > r.z0 && z < r.z1) zs.push_back(z);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(zs.begin(), zs.end());
    zs.erase(std::unique(zs.begin(), zs.end()), zs.end());
    for (std::size_t a = 0; a + 1 < xs.size(); ++a)
      for (std::size_t b = 0; b + 1 < zs.size(); ++b) {
        // A piece an earlier top covers is drawn by that one alone.
        const float cx = (xs[a] + xs[a + 1]) / 2, cz = (zs[b] + zs[b + 1]) / 2;
        bool covered = false;
        for (std::size_t j : others)
          covered = covered || (j < i && rects[j]->x0 < cx && cx < rects[j]->x1 && rects[j]->z0 < cz && cz < rects[j]->z1);
        if (!covered) drawn.push_back(piece(walls[i], r, xs[a], xs[a + 1], zs[b], zs[b + 1]));
      }
  }
  return drawn;
}

namespace {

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
  if (!built_ || stale_ || map.walls.size() != sourceCount_) return false;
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
  sourceCount_ = map.walls.size();
  quads_ = drawnWallQuads(map.walls);
  quadCount_ = quads_.size();
  for (int i = 0; i < levelfiles::kCellCount; ++i) wallCells_[std::size_t(i)] = map.cells[std::size_t(i)].wall;
  software_ = softwareRasteriser();
  if (quadCount_ == 0 || !hasGlExtension("GL_ARB_vertex_buffer_object") || !buffers_.fetch()) return;
  std::vector<float> corners;
  corners.reserve(quadCount_ * 4 * kCornerFloats);
  for (const levelfiles::WallQuad& q : quads_) {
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
      const levelfiles::WallQuad& q = quads_[i];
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
    // In the quads' own order; runs of grazing quads switch the filtering off.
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
      const bool grazing = i < quadCount_ && grazingQuad(quads_[i], eye, pixelAngle);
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
    const levelfiles::WallQuad& last = quads_.back();
    glNormal3f(last.normal[0], last.normal[1], last.normal[2]);
    glTexCoord2f(last.uv[3][0], last.uv[3][1]);
  }
}

}  // namespace render

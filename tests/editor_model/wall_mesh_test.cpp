#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/brushes.h"
#include "editor/wall_mesh.h"

namespace {

using editor::EditorGrid;
using editor::WallCell;
using editor::WallGroup;
using levelfiles::WallQuad;

// One letter per quad, by its normal: z +z, Z -z, x +x, X -x, t top.
std::string faceLetters(const std::vector<WallQuad>& quads) {
  std::string s;
  for (const WallQuad& q : quads) {
    if (q.normal[2] == 1) s += 'z';
    else if (q.normal[2] == -1) s += 'Z';
    else if (q.normal[0] == 1) s += 'x';
    else if (q.normal[0] == -1) s += 'X';
    else if (q.normal[1] == 1) s += 't';
    else s += '?';
  }
  return s;
}

struct MeshCase {
  const char* name;
  std::vector<WallCell> walls;        // in any order
  std::vector<WallGroup> groups;      // expected, in file order
  std::string faces;                  // expected face order of all quads
};

void PrintTo(const MeshCase& c, std::ostream* os) { *os << c.name; }

class WallMeshCases : public ::testing::TestWithParam<MeshCase> {};

TEST_P(WallMeshCases, GroupsAndFaceOrder) {
  const MeshCase& c = GetParam();
  EditorGrid grid;
  editor::resetGrid(grid);
  for (const WallCell& w : c.walls) grid.at(w.x, w.y) = editor::kWallCode;
  const editor::WallMesh mesh = editor::buildWallMesh(grid);
  EXPECT_EQ(mesh.groups, c.groups);
  EXPECT_EQ(faceLetters(mesh.quads), c.faces);
}

const std::string kPost = "zZxXt";
const std::string kXBarEastEnd = "zZxt";   // row 10: W or column 24
const std::string kXBarWestEnd = "zZXt";   // row 11: E or column 0
const std::string kZBarSouthEnd = "zxXt";  // row 12: N or row 24
const std::string kZBarNorthEnd = "ZxXt";  // row 13: S or row 0
const std::string kPair = "zZtxXt";        // rows 1..9

INSTANTIATE_TEST_SUITE_P(
    Shapes, WallMeshCases,
    ::testing::Values(
        MeshCase{"none", {}, {}, ""},
        MeshCase{"post", {{3, 4}}, {{{3, 4}}}, kPost},
        MeshCase{"side_by_side", {{4, 4}, {3, 4}}, {{{3, 4}, {4, 4}}}, kXBarWestEnd + kXBarEastEnd},
        MeshCase{"block2x2", {{5, 5}, {6, 5}, {5, 6}, {6, 6}},
                 {{{5, 5}, {6, 5}, {6, 6}, {5, 6}}}, kPair + kPair + kPair + kPair},
        // The scan meets the west arm first; the walk then takes centre, east, north, south.
        MeshCase{"plus", {{10, 10}, {9, 10}, {11, 10}, {10, 9}, {10, 11}},
                 {{{9, 10}, {10, 10}, {11, 10}, {10, 9}, {10, 11}}},
                 kXBarWestEnd + kPair + kXBarEastEnd + kZBarNorthEnd + kZBarSouthEnd},
        MeshCase{"column24", {{24, 3}, {24, 4}, {24, 5}},
                 {{{24, 3}, {24, 4}, {24, 5}}}, kXBarEastEnd + kXBarEastEnd + kXBarEastEnd},
        MeshCase{"column0", {{0, 3}, {0, 4}}, {{{0, 3}, {0, 4}}}, kXBarWestEnd + kXBarWestEnd},
        // The middle of a run has N and S only: row 12 wins, a z-bar closed to the south.
        MeshCase{"vertical", {{5, 3}, {5, 4}, {5, 5}},
                 {{{5, 3}, {5, 4}, {5, 5}}}, kZBarNorthEnd + kZBarSouthEnd + kZBarSouthEnd},
        MeshCase{"rows_0_and_24", {{6, 0}, {7, 24}}, {{{6, 0}}, {{7, 24}}}, kZBarNorthEnd + kZBarSouthEnd},
        MeshCase{"two_runs", {{7, 2}, {7, 3}, {2, 9}, {3, 9}},
                 {{{2, 9}, {3, 9}}, {{7, 2}, {7, 3}}},
                 kXBarWestEnd + kXBarEastEnd + kZBarNorthEnd + kZBarSouthEnd},
        // The walk goes west, east, north before south, and a cell with only horizontal
        // neighbours takes the first end row (W): a U shape shows both.
        MeshCase{"u_shape", {{2, 2}, {2, 3}, {3, 3}, {4, 3}, {4, 2}},
                 {{{2, 2}, {2, 3}, {3, 3}, {4, 3}, {4, 2}}},
                 kZBarNorthEnd + kPair + kXBarEastEnd + kPair + kZBarNorthEnd}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WallMesh, PostVerticesAndTextureCoordinates) {
  EditorGrid grid;
  grid.at(3, 4) = editor::kWallCode;
  const auto quads = editor::buildWallMesh(grid).quads;
  ASSERT_EQ(quads.size(), 5u);
  // +z face of the post at column 3, row 4.
  const float plusZ[4][3] = {{5.5f, -1, 8.5f}, {6.5f, -1, 8.5f}, {6.5f, 1, 8.5f}, {5.5f, 1, 8.5f}};
  // Each face: first vertex and its (u, v); the others follow the same table.
  struct Face {
    float first[3];
    float uv[4][2];
  };
  const Face faces[5] = {
      {{5.5f, -1, 8.5f}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},  // +z
      {{5.5f, -1, 7.5f}, {{1, 0}, {1, 1}, {0, 1}, {0, 0}}},  // -z
      {{6.5f, -1, 7.5f}, {{1, 0}, {1, 1}, {0, 1}, {0, 0}}},  // +x
      {{5.5f, -1, 7.5f}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},  // -x
      {{5.5f, 1, 7.5f}, {{0, 1}, {0, 0}, {1, 0}, {1, 1}}},   // top
  };
  for (int v = 0; v < 4; ++v)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(quads[0].pos[v][k], plusZ[v][k]);
  for (int f = 0; f < 5; ++f) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(quads[f].pos[0][k], faces[f].first[k]) << "face " << f;
    for (int v = 0; v < 4; ++v) {
      EXPECT_EQ(quads[f].uv[v][0], faces[f].uv[v][0]) << "face " << f;
      EXPECT_EQ(quads[f].uv[v][1], faces[f].uv[v][1]) << "face " << f;
    }
  }
  // Top face vertices in order (-w,1,-n) (-w,1,s) (e,1,s) (e,1,-n).
  const float top[4][3] = {{5.5f, 1, 7.5f}, {5.5f, 1, 8.5f}, {6.5f, 1, 8.5f}, {6.5f, 1, 7.5f}};
  for (int v = 0; v < 4; ++v)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(quads[4].pos[v][k], top[v][k]);
}

TEST(WallMesh, BarsReachTheCellEdgesAndHalfBarsTheCentre) {
  EditorGrid grid;
  grid.at(3, 4) = editor::kWallCode;  // E and S: east-half x-bar, south-half z-bar
  grid.at(4, 4) = editor::kWallCode;
  grid.at(3, 5) = editor::kWallCode;
  const auto quads = editor::buildWallMesh(grid).quads;
  // First quad: +z of the east-half x-bar at (3,4): x from 6 - 0.5 to 6 + 1, z = 8 + 0.5.
  EXPECT_EQ(quads[0].pos[0][0], 5.5f);
  EXPECT_EQ(quads[0].pos[1][0], 7.0f);
  EXPECT_EQ(quads[0].pos[0][2], 8.5f);
  // Fourth quad: +x of the south-half z-bar: x = 6.5, z from 8 - 0.5 to 8 + 1.
  EXPECT_EQ(quads[3].normal[0], 1.0f);
  EXPECT_EQ(quads[3].pos[0][0], 6.5f);
  EXPECT_EQ(quads[3].pos[0][2], 7.5f);
  EXPECT_EQ(quads[3].pos[2][2], 9.0f);
}

TEST(WallMesh, FullGridStaysWithinTheLargestOutput) {
  EditorGrid grid;
  grid.codes.fill(editor::kWallCode);
  const auto mesh = editor::buildWallMesh(grid);
  ASSERT_EQ(mesh.groups.size(), 1u);
  EXPECT_EQ(mesh.groups[0].size(), 625u);
  EXPECT_LE(mesh.quads.size(), 3750u);
}

}  // namespace

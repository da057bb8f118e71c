// The model reader: layout of frames and objects, and refusal of damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "render/model.h"
#include "scene_fixtures.h"

using render::ModelData;
using scene_test::FixtureObject;
using scene_test::modelFile;
using scene_test::square;

namespace {

// An animated square followed by a static one: every kind of array and a second record.
std::vector<uint8_t> twoObjectFile() {
  FixtureObject a = square(1.0f, 3, 0.5f);
  FixtureObject b = square(2.0f);
  b.materialIndex = 1;
  return modelFile({{1, 0, 0}, {0, 1, 0}}, {a, b});
}

void patch32(std::vector<uint8_t>& bytes, std::size_t at, int32_t value) {
  std::memcpy(bytes.data() + at, &value, 4);
}

// Offsets inside the two-object file.
constexpr std::size_t kMaterials = 25 + 4 + 2 * 292;  // objectCount
constexpr std::size_t kFirstRecord = kMaterials + 4;

}  // namespace

TEST(SceneModel, ReadsAnimatedFramesInFileOrder) {
  ModelData model;
  ASSERT_TRUE(render::parseModel(twoObjectFile(), model));
  ASSERT_EQ(model.objectCount, 2);
  ASSERT_EQ(model.materialCount, 2);
  EXPECT_FLOAT_EQ(model.materials[0].red, 1.0f);
  EXPECT_FLOAT_EQ(model.materials[1].green, 1.0f);
  EXPECT_EQ(model.frameCount(), 3);
  const render::ModelObject& a = model.objects[0];
  ASSERT_EQ(a.positions.size(), 12u);
  for (int n = 0; n < 3; ++n) EXPECT_FLOAT_EQ(a.positions[std::size_t(n * 4)].z, -0.5f * n);
  EXPECT_EQ(a.faces[4].vertex[1], 1);  // frame 1's first face
  const render::ModelObject& b = model.objects[1];
  EXPECT_EQ(b.materialIndex, 1);
  EXPECT_FLOAT_EQ(b.positions[2].x, 2.0f);
}

TEST(SceneModel, StaticObjectWithSeveralFramesReadsFrameZeroOnly) {
  FixtureObject a = square(1.0f, 3, 0.5f);
  a.animated = 0;  // frames 1 and 2 are not in the file
  FixtureObject b = square(2.0f);
  ModelData model;
  ASSERT_TRUE(render::parseModel(modelFile({{}}, {a, b}), model));
  ASSERT_EQ(model.objects[0].positions.size(), 12u);  // room for three frames
  EXPECT_FLOAT_EQ(model.objects[0].positions[4].z, 0.0f);  // frame 1 left empty
  EXPECT_FLOAT_EQ(model.objects[1].positions[2].x, 2.0f);  // next record right after frame 0
}

TEST(SceneModel, AnimatedWithOneFrameAndEmptyModels) {
  FixtureObject a = square(1.0f);
  a.animated = 1;
  ModelData model;
  ASSERT_TRUE(render::parseModel(modelFile({}, {a}), model));
  EXPECT_EQ(model.frameCount(), 1);
  ASSERT_TRUE(render::parseModel(modelFile({}, {}), model));
  EXPECT_EQ(model.objectCount, 0);
  EXPECT_TRUE(model.objects.empty());
}

// Every cut of a good file is refused as a whole.
TEST(SceneModel, EveryTruncationIsRefused) {
  const std::vector<uint8_t> full = twoObjectFile();
  ModelData model;
  for (std::size_t n = 0; n < full.size(); ++n) {
    ASSERT_TRUE(render::parseModel(full, model));
    const std::vector<uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(n));
    EXPECT_FALSE(render::parseModel(cut, model)) << "length " << n;
    EXPECT_TRUE(model.objects.empty() && model.materials.empty() && model.objectCount == 0)
        << "length " << n;
  }
}

struct Damage {
  const char* name;
  std::size_t offset;
  int32_t value;
};

class SceneModelDamage : public testing::TestWithParam<Damage> {};

TEST_P(SceneModelDamage, IsRefused) {
  std::vector<uint8_t> bytes = twoObjectFile();
  const Damage& d = GetParam();
  if (d.offset == kFirstRecord + 82) {
    bytes[d.offset] = uint8_t(d.value), bytes[d.offset + 1] = uint8_t(d.value >> 8);
  } else {
    patch32(bytes, d.offset, d.value);
  }
  ModelData model;
  EXPECT_FALSE(render::parseModel(bytes, model));
  EXPECT_TRUE(model.objects.empty());
  EXPECT_EQ(model.objectCount, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, SceneModelDamage,
    testing::Values(Damage{"negativeMaterials", 25, -1}, Damage{"hugeMaterials", 25, 0x7fffffff},
                    Damage{"negativeObjects", kMaterials, -2},
                    Damage{"hugeObjects", kMaterials, 50000000},
                    Damage{"negativeVertices", kFirstRecord + 64, -4},
                    Damage{"hugeVertices", kFirstRecord + 64, 0x40000000},
                    Damage{"hugeFaces", kFirstRecord + 68, 0x7ffffff0},
                    Damage{"negativeCoords", kFirstRecord + 72, -1},
                    Damage{"zeroFrames", kFirstRecord + 82, 0},
                    Damage{"negativeFrames", kFirstRecord + 82, -3},
                    Damage{"fewerVerticesThanFacesUse", kFirstRecord + 64, 2},
                    Damage{"fewerCoordsThanFacesUse", kFirstRecord + 72, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SceneModel, FaceIndexOutsideItsFrameIsRefused) {
  FixtureObject a = square(1.0f, 2, 0.5f);
  a.faces[5].vertex[2] = 4;  // frame 1 points past its four positions
  ModelData model;
  EXPECT_FALSE(render::parseModel(modelFile({}, {a}), model));
  a = square(1.0f, 2, 0.5f);
  a.faces[6].texCoord[0] = -1;
  EXPECT_FALSE(render::parseModel(modelFile({}, {a}), model));
  // Untextured objects never read their coordinate indices.
  a.textured = 0;
  EXPECT_TRUE(render::parseModel(modelFile({}, {a}), model));
}

// A small file may not ask for a huge mesh: the first object's frame count times every
// object's corners is what the mesh uploads. It may take 64 times the file and 1 MiB
// more, never more than 64 MiB.
TEST(SceneModel, ModelWhoseMeshWouldBeHugeIsRefusedAsAWhole) {
  struct Case {
    int16_t frames;
    int faces;
    bool accepted;
  } cases[] = {
      {32767, 800, false},  // 16 kB of file, 1.5 GB of mesh
      {1, 800, true},
      {43, 800, true},      // 2,064,000 bytes of mesh from 16,257 of file
      {44, 800, false},     // 2,112,000: over 64 x 16,257 + 1 MiB
      {18, 60000, true},    // 64,800,000 bytes: under 64 MiB
      {19, 60000, false},   // 68,400,000: over
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = scene_test::amplifyingModelFile(c.frames, c.faces);
    ModelData model;
    std::string why;
    EXPECT_EQ(render::parseModel(bytes, model, &why), c.accepted) << c.frames << " x " << c.faces;
    if (c.accepted) {
      EXPECT_EQ(model.objectCount, 2);
      EXPECT_LE(render::meshBytes(model.objects), int64_t(render::modelMemoryLimit(bytes.size())));
    } else {
      EXPECT_TRUE(model.objects.empty());
      EXPECT_NE(why.find("mesh"), std::string::npos) << why;
    }
  }
}

TEST(SceneModel, MissingFileLeavesModelAsItWasAndDamagedFileEmptiesIt) {
  scene_test::TempDir dir;
  ModelData model;
  ASSERT_TRUE(render::parseModel(twoObjectFile(), model));
  EXPECT_FALSE(render::loadModelFile(dir.path / "none.dat", model));
  EXPECT_EQ(model.objectCount, 2);
  std::vector<uint8_t> bytes = twoObjectFile();
  bytes.resize(bytes.size() - 1);
  scene_test::writeFile(dir.path / "cut.dat", bytes);
  EXPECT_FALSE(render::loadModelFile(dir.path / "cut.dat", model));
  EXPECT_EQ(model.objectCount, 0);
  scene_test::writeFile(dir.path / "good.dat", twoObjectFile());
  EXPECT_TRUE(render::loadModelFile(dir.path / "good.dat", model));
  EXPECT_EQ(model.objectCount, 2);
}

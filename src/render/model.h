#pragma once
// Model files (grafika/*.dat): materials and objects with per-frame geometry.
// A ModelData is plain data; a ModelMesh (mesh.h) draws it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace render {

inline constexpr int kModelHeaderBytes = 25;
inline constexpr int kModelMaterialBytes = 292;
inline constexpr int kModelObjectBytes = 100;
inline constexpr int kModelFaceBytes = 20;
// A model file larger than this, one whose arrays would need more memory, or one whose
// mesh (meshBytes) would be larger, is refused.
inline constexpr std::size_t kMaxModelBytes = 64u << 20;

// What a model file of this size may make, its arrays and its mesh each: a stored frame
// takes about as many bytes in memory as in the file (its mesh three times as many); only
// repeating frame 0 of a static object in every frame of the model multiplies, so more
// than this multiple of the file is refused, and never more than kMaxModelBytes.
inline constexpr std::size_t modelMemoryLimit(std::size_t fileBytes) {
  constexpr std::size_t kGrowth = 64, kSlack = 1u << 20;
  return fileBytes >= (kMaxModelBytes - kSlack) / kGrowth ? kMaxModelBytes : kGrowth * fileBytes + kSlack;
}

struct ModelMaterial {
  float red = 0, green = 0, blue = 0;
  int32_t textureSlot = 0;
};

struct ModelFace {
  uint16_t vertex[3] = {0, 0, 0};
  int32_t texCoord[3] = {0, 0, 0};
};

struct Vec3f { float x = 0, y = 0, z = 0; };
struct Vec2f { float u = 0, v = 0; };

struct ModelObject {
  int32_t vertexCount = 0;
  int32_t faceCount = 0;
  int32_t texCoordCount = 0;
  int32_t materialIndex = 0;
  uint8_t textured = 0;
  uint8_t animated = 0;
  int16_t frameCount = 1;
  // Each sized for frameCount frames; a static object fills frame 0 only.
  std::vector<Vec3f> positions;
  std::vector<Vec2f> texCoords;
  std::vector<ModelFace> faces;

  // Frame n of this object, or frame 0 when the object has fewer frames.
  int frameIndex(int n) const { return (n >= 0 && n < frameCount) ? n : 0; }
};

struct ModelData {
  int32_t objectCount = 0;
  std::vector<ModelObject> objects;
  int32_t materialCount = 0;
  std::vector<ModelMaterial> materials;
  // Texture names by material index; at least two (the arrow keeps its grey copy in 1).
  std::vector<unsigned> textures = std::vector<unsigned>(2, 0u);

  // Frame count of the whole model: the first object's, or 0 for an empty model.
  int frameCount() const { return objects.empty() ? 0 : objects.front().frameCount; }
  void clear();
};

// Bytes a mesh of these objects uploads: the first object's frame count times every
// object's corners (an object with fewer frames repeats its frame 0), 12 bytes of
// position and 8 of coordinates per corner. Small files can ask for huge meshes this
// way, so the reader checks it against modelMemoryLimit and the mesh builder against
// kMaxModelBytes.
int64_t meshBytes(std::span<const ModelObject> objects);

// Parses a whole model file image. A truncated image, a negative or impossible count,
// a frame count below 1, a face index outside its arrays or a mesh over the limit
// refuses the file as a whole: the model is left empty, false is returned and why
// (when given) says what was wrong.
bool parseModel(std::span<const uint8_t> bytes, ModelData& model, std::string* why = nullptr);

// Reads a model file. A file that cannot be opened leaves the model as it was (why stays
// empty); a malformed one leaves it empty and says why. Returns true when it was loaded.
bool loadModelFile(const std::filesystem::path& path, ModelData& model,
                   std::string* why = nullptr);

// loadModelFile, then one texture per material made from texturePath (none when it is
// empty); every material's texture slot becomes its own index. Needs a GL context.
bool loadModelWithTexture(ModelData& model, const std::filesystem::path& modelPath,
                          const std::string& texturePath, std::string* why = nullptr);

}  // namespace render

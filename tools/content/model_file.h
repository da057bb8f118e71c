#pragma once
// The game's model files: materials, then objects whose frames repeat the whole geometry.
#include <cstdint>
#include <string>
#include <vector>

namespace content {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct ModelTriangle {
  uint16_t vertex[3];
  int32_t texCoord[3];
};

// One frame of one object; every frame of an object has the same counts.
struct ModelFrame {
  std::vector<Vec3> positions;
  std::vector<float> texCoords;  // u, v pairs
  std::vector<ModelTriangle> triangles;
};

struct ModelObjectData {
  std::string name;
  int32_t materialIndex = 0;
  std::vector<ModelFrame> frames;  // one for a static object
};

struct ModelFileData {
  std::vector<std::string> materialNames;
  std::vector<ModelObjectData> objects;
};

// Encodes the file; throws std::runtime_error when the frames of an object disagree
// in their counts or an index does not fit.
std::vector<uint8_t> encodeModel(const ModelFileData& model);

}  // namespace content

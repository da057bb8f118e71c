/*
 * Turns a ModelFileData into the game's model bytes, every number little-endian: a 25-byte title,
 * the material table, then for each object a fixed header followed by its geometry. Small helpers
 * append 32-bit integers, floats by their bit pattern and zero-padded fixed-width names.
 * encodeModel checks all frames of an object against frame 0 before it writes that object's
 * header, so the counts in the header hold for every frame. On any bad count or index it throws
 * std::runtime_error and the partly built vector is dropped.
 */
#include "model_file.h"

#include <cstring>
#include <stdexcept>

namespace content {
namespace {

// Least significant byte first: 0x01020304 goes out as 04 03 02 01.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putFloat(std::vector<uint8_t>& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  put32(out, v);
}
void putName(std::vector<uint8_t>& out, const std::string& name, size_t field) {
  // The name is cut to field - 1 bytes, so the field always ends in at least one zero; "Korvana
  // model 1" is 15 bytes, so its 25-byte field gets 10 zeros.
  for (size_t i = 0; i < field; ++i) out.push_back(i < name.size() && i + 1 < field ? static_cast<uint8_t>(name[i]) : 0);
}

}  // namespace

std::vector<uint8_t> encodeModel(const ModelFileData& model) {
  std::vector<uint8_t> out;
  putName(out, "Korvana model 1", 25);
  put32(out, static_cast<uint32_t>(model.materialNames.size()));
  for (size_t m = 0; m < model.materialNames.size(); ++m) {
    putName(out, model.materialNames[m], 260);
    // Every material gets the same 0.8 triple, its own index as texture slot and 16 zero bytes.
    putFloat(out, 0.8f);
    putFloat(out, 0.8f);
    putFloat(out, 0.8f);
    put32(out, static_cast<uint32_t>(m));  // texture slot
    for (int i = 0; i < 16; ++i) out.push_back(0);
  }
  put32(out, static_cast<uint32_t>(model.objects.size()));
  for (const ModelObjectData& obj : model.objects) {
    // The frame count is written in two bytes below, so it must lie in 1..32767.
    if (obj.frames.empty() || obj.frames.size() > 32767) throw std::runtime_error("object " + obj.name + " has a bad frame count");
    const ModelFrame& f0 = obj.frames[0];
    for (const ModelFrame& f : obj.frames) {
      if (f.positions.size() != f0.positions.size() || f.texCoords.size() != f0.texCoords.size() ||
          f.triangles.size() != f0.triangles.size())
        throw std::runtime_error("frames of " + obj.name + " differ in their counts");
      // Vertex indices are written as 16 bits, which caps an object at 65535 positions.
      if (f.positions.size() > 65535) throw std::runtime_error("object " + obj.name + " has too many vertices");
    }
    const bool animated = obj.frames.size() > 1;
    putName(out, obj.name, 64);
    put32(out, static_cast<uint32_t>(f0.positions.size()));
    put32(out, static_cast<uint32_t>(f0.triangles.size()));
    // texCoords holds u, v pairs, so this counts pairs: 8 floats give 4.
    put32(out, static_cast<uint32_t>(f0.texCoords.size() / 2));
    put32(out, static_cast<uint32_t>(obj.materialIndex));
    out.push_back(1);  // textured
    out.push_back(animated ? 1 : 0);
    const uint16_t frames = static_cast<uint16_t>(obj.frames.size());
    out.push_back(static_cast<uint8_t>(frames));
    out.push_back(static_cast<uint8_t>(frames >> 8));
    for (int i = 0; i < 16; ++i) out.push_back(0);

    auto positions = [&](const ModelFrame& f) {
      for (const Vec3& p : f.positions) {
        putFloat(out, p.x);
        putFloat(out, p.y);
        putFloat(out, p.z);
      }
    };
    auto coords = [&](const ModelFrame& f) {
      for (float c : f.texCoords) putFloat(out, c);
    };
    auto faces = [&](const ModelFrame& f) {
      for (const ModelTriangle& t : f.triangles) {
        for (uint16_t v : t.vertex) {
          // Each index is checked against the positions of the frame being written.
          if (v >= f.positions.size()) throw std::runtime_error("vertex index out of range in " + obj.name);
          out.push_back(static_cast<uint8_t>(v));
          out.push_back(static_cast<uint8_t>(v >> 8));
        }
        out.push_back(0);
        out.push_back(0);
        for (int32_t c : t.texCoord) {
          // texCoord indexes pairs, so it must lie in 0 .. pairs - 1.
          if (c < 0 || static_cast<size_t>(c) >= f.texCoords.size() / 2) throw std::runtime_error("coordinate index out of range in " + obj.name);
          put32(out, static_cast<uint32_t>(c));
        }
      }
    };
    // Frame 0's arrays, then all later positions, all later coordinates, all later faces.
    positions(f0);
    coords(f0);
    faces(f0);
    for (size_t i = 1; i < obj.frames.size(); ++i) positions(obj.frames[i]);
    for (size_t i = 1; i < obj.frames.size(); ++i) coords(obj.frames[i]);
    for (size_t i = 1; i < obj.frames.size(); ++i) faces(obj.frames[i]);
  }
  return out;
}

}  // namespace content

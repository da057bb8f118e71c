/*
 * Turns a model file image into ModelData through a bounds-checked little-endian cursor. The
 * layout is a skipped header, a material count with 292-byte materials, then an object count with
 * 100-byte object records each followed by its geometry. Each count is checked against the bytes
 * left before anything is allocated. Array memory is charged against one budget shared by all
 * objects, and the mesh size against the same limit. The model is filled only after every object
 * parses; a refusal leaves it cleared. loadModelFile reads the whole file, up to kMaxModelBytes,
 * and passes it to parseModel.
 */
#include "render/model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace render {

namespace {

// Little-endian reads that never pass the end of the image.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // Compares n with what is left rather than adding it to the position, so a huge n cannot
  // overflow.
  bool skip(std::size_t n) {
    if (n > remaining()) return false;
    pos_ += n;
    return true;
  }
  // Reinterprets the unsigned bits, so bytes FF FF FF FF read as -1.
  bool i32(int32_t& out) {
    uint32_t v;
    if (!u32(v)) return false;
    out = static_cast<int32_t>(v);
    return true;
  }
  bool u32(uint32_t& out) {
    if (remaining() < 4) return false;
    const uint8_t* p = bytes_.data() + pos_;
    out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    pos_ += 4;
    return true;
  }
  bool u16(uint16_t& out) {
    if (remaining() < 2) return false;
    const uint8_t* p = bytes_.data() + pos_;
    // Low byte first: bytes 34 12 give 0x1234.
    out = uint16_t(p[0] | p[1] << 8);
    pos_ += 2;
    return true;
  }
  bool u8(uint8_t& out) {
    if (remaining() < 1) return false;
    out = bytes_[pos_++];
    return true;
  }
  bool f32(float& out) {
    uint32_t v;
    if (!u32(v)) return false;
    std::memcpy(&out, &v, 4);
    return true;
  }
  std::size_t remaining() const { return bytes_.size() - pos_; }

 private:
  std::span<const uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// 260 skipped + 3 floats (12) + one int (4) + 16 skipped = 292 bytes, kModelMaterialBytes.
bool readMaterial(Reader& r, ModelMaterial& m) {
  return r.skip(260) && r.f32(m.red) && r.f32(m.green) && r.f32(m.blue) &&
         r.i32(m.textureSlot) && r.skip(16);
}

bool readPositions(Reader& r, Vec3f* out, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (!r.f32(out[i].x) || !r.f32(out[i].y) || !r.f32(out[i].z)) return false;
  return true;
}

bool readTexCoords(Reader& r, Vec2f* out, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (!r.f32(out[i].u) || !r.f32(out[i].v)) return false;
  return true;
}

bool readFaces(Reader& r, ModelFace* out, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    ModelFace& f = out[i];
    // 3 x 2 bytes of vertex index, 2 of padding and 3 x 4 of coordinate index make the 20 bytes of
    // kModelFaceBytes.
    if (!r.u16(f.vertex[0]) || !r.u16(f.vertex[1]) || !r.u16(f.vertex[2]) || !r.skip(2) ||
        !r.i32(f.texCoord[0]) || !r.i32(f.texCoord[1]) || !r.i32(f.texCoord[2]))
      return false;
  }
  return true;
}

// Every face of every stored frame must index inside its frame's arrays, so no drawing
// path can read outside them.
bool facesInRange(const ModelObject& o, int frames) {
  // Coordinate indices are checked only where the drawing paths use them, for textured objects
  // with coordinates.
  const bool checkCoords = o.textured != 0 && o.texCoordCount > 0;
  for (int n = 0; n < frames; ++n) {
    for (int32_t f = 0; f < o.faceCount; ++f) {
      const ModelFace& face = o.faces[std::size_t(n) * o.faceCount + f];
      for (int k = 0; k < 3; ++k) {
        if (face.vertex[k] >= o.vertexCount) return false;
        if (checkCoords && (face.texCoord[k] < 0 || face.texCoord[k] >= o.texCoordCount))
          return false;
      }
    }
  }
  return true;
}

bool readObject(Reader& r, ModelObject& o, std::size_t& budget) {
  // 64 skipped + 4 ints (16) + 2 bytes + a 16-bit frame count + 16 skipped = 100 bytes,
  // kModelObjectBytes.
  if (!r.skip(64) || !r.i32(o.vertexCount) || !r.i32(o.faceCount) || !r.i32(o.texCoordCount) ||
      !r.i32(o.materialIndex) || !r.u8(o.textured) || !r.u8(o.animated))
    return false;
  uint16_t frames;
  if (!r.u16(frames) || !r.skip(16)) return false;
  // Counts of 0x8000 and above turn negative (40000 becomes -25536) and fail the frameCount < 1
  // test.
  o.frameCount = static_cast<int16_t>(frames);
  if (o.vertexCount < 0 || o.faceCount < 0 || o.texCoordCount < 0 || o.frameCount < 1)
    return false;

  // Frame 0 must be present in the file; later frames only when animated.
  const bool later = o.animated != 0 && o.frameCount > 1;
  const int64_t fileFrames = later ? o.frameCount : 1;
  // The sums are done in int64, so int32 counts cannot overflow them. Example: 100 vertices, 50
  // coordinates and 80 faces take 1200 + 400 + 1600 = 3200 file bytes per frame.
  const int64_t perFrame = int64_t(o.vertexCount) * 12 + int64_t(o.texCoordCount) * 8 +
                           int64_t(o.faceCount) * kModelFaceBytes;
  if (perFrame * fileFrames > int64_t(r.remaining())) return false;

  // Memory for all frames, bounded over the whole model.
  const int64_t memory = int64_t(o.frameCount) *
                         (int64_t(o.vertexCount) * int64_t(sizeof(Vec3f)) +
                          int64_t(o.texCoordCount) * int64_t(sizeof(Vec2f)) +
                          int64_t(o.faceCount) * int64_t(sizeof(ModelFace)));
  // Memory is charged for every frame, including the zero-filled frames of a static object. The
  // budget shrinks across objects, so their total stays within the limit.
  if (memory > int64_t(budget)) return false;
  budget -= std::size_t(memory);

  const std::size_t frameCount = std::size_t(o.frameCount);
  o.positions.assign(frameCount * o.vertexCount, Vec3f{});
  o.texCoords.assign(frameCount * o.texCoordCount, Vec2f{});
  o.faces.assign(frameCount * o.faceCount, ModelFace{});

  if (!readPositions(r, o.positions.data(), o.vertexCount) ||
      !readTexCoords(r, o.texCoords.data(), o.texCoordCount) ||
      !readFaces(r, o.faces.data(), o.faceCount))
    return false;
  // The file holds frame 0's positions, coordinates and faces, then the positions of frames 1
  // onward, then their coordinates, then their faces.
  if (later) {
    const int64_t more = fileFrames - 1;
    if (!readPositions(r, o.positions.data() + o.vertexCount, more * o.vertexCount) ||
        !readTexCoords(r, o.texCoords.data() + o.texCoordCount, more * o.texCoordCount) ||
        !readFaces(r, o.faces.data() + o.faceCount, more * o.faceCount))
      return false;
  }
  // Only the frames read from the file are checked; zero-filled frames index vertex 0, which frame
  // 0's check has already found inside the arrays.
  return facesInRange(o, int(fileFrames));
}

}  // namespace

void ModelData::clear() {
  objectCount = 0;
  objects.clear();
  materialCount = 0;
  materials.clear();
}

int64_t meshBytes(std::span<const ModelObject> objects) {
  if (objects.empty()) return 0;
  // Negative counts count as zero. Example: 10 frames and 1000 faces give 10 x 3000 x 20 = 600000
  // bytes.
  const int64_t frames = std::max<int64_t>(objects.front().frameCount, 0);
  int64_t corners = 0;
  for (const ModelObject& o : objects) corners += 3 * int64_t(std::max<int32_t>(o.faceCount, 0));
  constexpr int64_t kCornerBytes = 12 + 8;
  // If the product would pass the int64 maximum, that maximum is returned, so any limit refuses
  // it.
  if (frames != 0 && corners > std::numeric_limits<int64_t>::max() / (frames * kCornerBytes))
    return std::numeric_limits<int64_t>::max();
  return frames * corners * kCornerBytes;
}

bool parseModel(std::span<const uint8_t> bytes, ModelData& model, std::string* why) {
  // Cleared first so that every refusal leaves the model empty; the textures vector is not
  // touched.
  model.clear();
  const auto refuse = [why](std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return false;
  };
  Reader r(bytes);
  if (!r.skip(kModelHeaderBytes)) return refuse("no model header");

  int32_t materialCount;
  // A count whose records could not fit in the bytes left is refused before the vector is sized.
  if (!r.i32(materialCount) || materialCount < 0 ||
      int64_t(materialCount) * kModelMaterialBytes > int64_t(r.remaining()))
    return refuse("bad material count");
  std::vector<ModelMaterial> materials(static_cast<std::size_t>(materialCount));
  for (ModelMaterial& m : materials)
    if (!readMaterial(r, m)) return refuse("materials cut short");

  int32_t objectCount;
  // Every object needs at least its record, which bounds the count by the file size.
  if (!r.i32(objectCount) || objectCount < 0 ||
      int64_t(objectCount) * kModelObjectBytes > int64_t(r.remaining()))
    return refuse("bad object count");
  std::vector<ModelObject> objects(static_cast<std::size_t>(objectCount));
  // Example: a 100000-byte file gets 64 x 100000 + 1048576 = 7448576 bytes. Files of 1032192 bytes
  // or more get kMaxModelBytes.
  const std::size_t limit = modelMemoryLimit(bytes.size());
  std::size_t budget = limit;
  for (std::size_t i = 0; i < objects.size(); ++i)
    if (!readObject(r, objects[i], budget))
      return refuse("object " + std::to_string(i) + " is damaged, cut short or too large");
  // The arrays passed the budget; the mesh is checked separately against the same limit.
  const int64_t mesh = meshBytes(objects);
  if (mesh > int64_t(limit))
    return refuse("its mesh would take " + std::to_string(mesh / 1000) + " kB");

  // Moved in only here, after every check has passed.
  model.materialCount = materialCount;
  model.materials = std::move(materials);
  model.objectCount = objectCount;
  model.objects = std::move(objects);
  return true;
}

bool loadModelFile(const std::filesystem::path& path, ModelData& model, std::string* why) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return false;  // the model stays as it was
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  std::size_t n;
  // A read that stops early ends the loop just as end of file does, and parseModel then judges the
  // bytes read so far.
  while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    // Checked before appending, so the buffer never grows past kMaxModelBytes.
    if (bytes.size() + n > kMaxModelBytes) {
      model.clear();
      if (why != nullptr) *why = "the file is larger than " + std::to_string(kMaxModelBytes) + " bytes";
      return false;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return parseModel(bytes, model, why);
}

}  // namespace render

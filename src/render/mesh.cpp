/*
 * Finds GL extensions by a whole-word search of the driver's list, with a test-only set that hides
 * names, and recognises software rasterisers by their renderer string. ModelMesh::buildMesh either
 * flattens every frame of a model into two buffers per frame (positions and texture coordinates)
 * or, when buffer entry points are missing, keeps a pointer to the model. drawFrame draws from
 * those buffers or falls back to the immediate path. The immediate path walks faces corner by
 * corner inside glBegin/glEnd and gives untextured objects their material colour.
 */
#include "render/mesh.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "common/log.h"

namespace render {

namespace {

// A function-local static, so the set exists on first use; hideGlExtension and hasGlExtension
// share it.
std::set<std::string>& hiddenExtensions() {
  static std::set<std::string> hidden;
  return hidden;
}

// Scales a 0..1 component to a byte by truncation: 1.0 gives 255 and 0.5 gives 127. Non-finite
// input gives 0. The clamp keeps the float-to-int conversion within int range.
GLubyte colourByte(float component) {
  const float scaled = component * 255.0f;
  if (!std::isfinite(scaled)) return 0;
  return static_cast<GLubyte>(static_cast<int>(std::clamp(scaled, -1.0e6f, 1.0e6f)));
}

void drawObjects(const ModelData& model, std::span<const unsigned> table, bool bindTable,
                 int frame, uint8_t alpha) {
  // Walks only as many objects as both the declared count and the vector allow.
  const int count = std::min<int64_t>(model.objectCount, int64_t(model.objects.size()));
  for (int i = 0; i < count; ++i) {
    const ModelObject& o = model.objects[std::size_t(i)];
    const bool hasCoords = o.textured != 0 && o.texCoordCount > 0;
    // A colour is taken only when the material index is inside both materialCount and the
    // materials vector; otherwise untextured corners stay white.
    const bool hasColour = o.textured == 0 && o.materialIndex >= 0 &&
                           o.materialIndex < model.materialCount &&
                           std::size_t(o.materialIndex) < model.materials.size();
    if (o.textured != 0) {
      glEnable(GL_TEXTURE_2D);
      glColor4ub(255, 255, 255, alpha);
      // With no table (drawFrameImmediate), textured objects use whatever texture the caller
      // bound.
      if (bindTable && o.materialIndex >= 0 && std::size_t(o.materialIndex) < table.size())
        glBindTexture(GL_TEXTURE_2D, table[std::size_t(o.materialIndex)]);
    } else {
      glDisable(GL_TEXTURE_2D);
      glColor3ub(255, 255, 255);
    }
    // frameIndex sends a frame the object lacks to frame 0. Each array holds its frames back to
    // back, so frame n starts at n times the per-frame count.
    const std::size_t n = std::size_t(o.frameIndex(frame));
    const Vec3f* positions = o.positions.data() + n * std::size_t(o.vertexCount);
    const Vec2f* coords = o.texCoords.data() + n * std::size_t(o.texCoordCount);
    const ModelFace* faces = o.faces.data() + n * std::size_t(o.faceCount);
    glBegin(GL_TRIANGLES);
    for (int32_t f = 0; f < o.faceCount; ++f) {
      for (int k = 0; k < 3; ++k) {
        if (hasCoords) {
          const Vec2f& t = coords[faces[f].texCoord[k]];
          glTexCoord2f(t.u, t.v);
        } else if (hasColour) {
          const ModelMaterial& m = model.materials[std::size_t(o.materialIndex)];
          glColor3ub(colourByte(m.red), colourByte(m.green), colourByte(m.blue));
        }
        const Vec3f& p = positions[faces[f].vertex[k]];
        glVertex3f(p.x, p.y, p.z);
      }
    }
    glEnd();
  }
}

}  // namespace

// Rejects a null list or name, an empty name, or a name containing a space, since none of these
// can be one whole word.
bool extensionListed(const char* list, const char* name) {
  if (list == nullptr || name == nullptr || *name == '\0' || std::strchr(name, ' ') != nullptr)
    return false;
  const std::size_t len = std::strlen(name);
  const char* start = list;
  for (;;) {
    const char* where = std::strstr(start, name);
    if (where == nullptr) return false;
    const char* end = where + len;
    // A hit counts only at the start of the list or after a space, and only when it ends at a
    // space or the terminator. Example: searching "GL_ARB_foo" in "GL_ARB_foo_bar GL_ARB_foo"
    // fails at 0 (it is followed by '_') and resumes from the hit's end. It then succeeds at 15
    // (preceded by a space, followed by the terminator).
    if ((where == list || where[-1] == ' ') && (*end == ' ' || *end == '\0')) return true;
    start = end;
  }
}

void hideGlExtension(const std::string& name, bool hidden) {
  if (hidden)
    hiddenExtensions().insert(name);
  else
    hiddenExtensions().erase(name);
}

bool hasGlExtension(const char* name) {
  // Hidden names answer no before the driver is asked.
  if (name != nullptr && hiddenExtensions().count(name) != 0) return false;
  // Without a context glGetString returns null, and extensionListed then answers false.
  return extensionListed(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

bool softwareRasteriser() {
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // A null renderer string (no current context) counts as hardware.
  if (renderer == nullptr) return false;
  for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (std::strstr(renderer, name) != nullptr) return true;
  return false;
}

// Resets every field first, so a refused or empty model leaves a mesh that draws nothing.
void ModelMesh::buildMesh(const ModelData& model, common::Log& log) {
  objectCount_ = static_cast<uint16_t>(model.objectCount);
  model_ = nullptr;
  useBuffers_ = false;
  frameCount_ = 0;
  cornerCount_ = 0;
  vertexBuffers_.clear();
  texCoordBuffers_.clear();
  log.beginSection("Create index buffered model");
  if (objectCount_ == 0 || model.objects.empty()) {
    objectCount_ = 0;
    log.logWarning("Model hasn't objects");
    log.endSection();
    return;
  }
  const std::size_t walked = std::min<std::size_t>(objectCount_, model.objects.size());
  const int64_t bytes = meshBytes(std::span(model.objects).first(walked));
  // meshBytes uses the first object's frame count for every object, matching the buffers built
  // below.
  if (bytes > int64_t(kMaxModelBytes)) {
    // The readers refuse such files; a model made otherwise is refused here the same way.
    objectCount_ = 0;
    log.logWarning("Model mesh of %lld kB is too large", static_cast<long long>(bytes / 1000));
    log.endSection();
    return;
  }
  // Buffers are used only when the extension is listed and its entry points are fetched; otherwise
  // the model pointer is kept and the model must outlive the mesh.
  useBuffers_ = hasGlExtension("GL_ARB_vertex_buffer_object");
  if (useBuffers_) {
    log.logLine("Graphics card supported VBO");
    // An extension named but not callable: draw as if it were missing.
    useBuffers_ = buffers_.fetch();
  }
  frameCount_ = model.objects.front().frameCount;
  if (!useBuffers_) {
    log.logWarning("Graphics card unsupported VBO");
    model_ = &model;
    log.logLine("Number of frame - %d", frameCount_);
    log.endSection();
    return;
  }
  // One position buffer and one coordinate buffer per frame of the first object; objects with
  // fewer frames repeat their frame 0 through frameIndex.
  vertexBuffers_.assign(std::size_t(frameCount_), 0u);
  texCoordBuffers_.assign(std::size_t(frameCount_), 0u);
  log.logLine("Number of frame - %d", frameCount_);

  const int objects = std::min<int64_t>(objectCount_, int64_t(model.objects.size()));
  int64_t totalBytes = 0;
  std::vector<float> positions, coords;
  for (int n = 0; n < frameCount_; ++n) {
    positions.clear();
    coords.clear();
    // The size report counts the coordinates of textured corners only, not the padding.
    int64_t texturedCorners = 0;
    // Each frame concatenates every object's corners, 3 floats (12 bytes) of position and 2 floats
    // (8 bytes) of coordinates each. Example: objects of 10 and 4 faces give 42 corners, so 504
    // and 336 bytes per frame.
    for (int i = 0; i < objects; ++i) {
      const ModelObject& o = model.objects[std::size_t(i)];
      const std::size_t fn = std::size_t(o.frameIndex(n));
      const bool hasCoords = o.textured != 0 && o.texCoordCount > 0;
      if (hasCoords) texturedCorners += 3 * int64_t(o.faceCount);
      for (int32_t f = 0; f < o.faceCount; ++f) {
        const ModelFace& face = o.faces[fn * std::size_t(o.faceCount) + std::size_t(f)];
        for (int k = 0; k < 3; ++k) {
          // Every corner gets a coordinate pair, (0, 0) for untextured objects, so the
          // coordinate stream is exactly as long as the position stream it is drawn with.
          Vec2f t{};
          if (hasCoords) t = o.texCoords[fn * std::size_t(o.texCoordCount) + std::size_t(face.texCoord[k])];
          coords.push_back(t.u);
          coords.push_back(t.v);
          const Vec3f& p = o.positions[fn * std::size_t(o.vertexCount) + face.vertex[k]];
          positions.push_back(p.x);
          positions.push_back(p.y);
          positions.push_back(p.z);
        }
      }
    }
    // Face counts do not change between frames, so the count from the last frame serves every
    // frame.
    cornerCount_ = int(positions.size() / 3);
    const int texCornerCount = int(coords.size() / 2);
    buffers_.gen(1, &vertexBuffers_[std::size_t(n)]);
    buffers_.bind(GL_ARRAY_BUFFER_ARB, vertexBuffers_[std::size_t(n)]);
    buffers_.data(GL_ARRAY_BUFFER_ARB, std::ptrdiff_t(cornerCount_) * 12, positions.data(),
                GL_STATIC_DRAW_ARB);
    buffers_.gen(1, &texCoordBuffers_[std::size_t(n)]);
    buffers_.bind(GL_ARRAY_BUFFER_ARB, texCoordBuffers_[std::size_t(n)]);
    buffers_.data(GL_ARRAY_BUFFER_ARB, std::ptrdiff_t(texCornerCount) * 8, coords.data(),
                GL_STATIC_DRAW_ARB);
    // The report counts coordinates of textured corners only. If the 4-face object above is
    // untextured, a frame reports 504 + 8 x 30 = 744 bytes.
    totalBytes += 12 * int64_t(cornerCount_) + 8 * texturedCorners;
  }
  log.logLine("Size of VBO object is %d kB", int(totalBytes / 1000));
  log.endSection();
}

void ModelMesh::drawFrame(int frame, uint8_t alpha) const {
  // The buffer path carries no colour array, so every corner there takes this colour.
  glColor4ub(255, 255, 255, alpha);
  // Narrowed to the range of the int16 frame counts, so 65537 becomes 1.
  frame = static_cast<int16_t>(frame);
  if (!useBuffers_) {
    if (model_ != nullptr) drawFrameImmediate(*model_, frame, alpha);
    return;
  }
  if (vertexBuffers_.empty()) return;
  // Out-of-range frames clamp in the buffer path: -3 draws frame 0 and 9 with four buffers draws
  // frame 3. The immediate path instead sends any frame an object lacks to frame 0.
  frame = std::clamp(frame, 0, int(vertexBuffers_.size()) - 1);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  buffers_.bind(GL_ARRAY_BUFFER_ARB, vertexBuffers_[std::size_t(frame)]);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  buffers_.bind(GL_ARRAY_BUFFER_ARB, texCoordBuffers_[std::size_t(frame)]);
  glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
  glDrawArrays(GL_TRIANGLES, 0, cornerCount_);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void drawFrameImmediate(const ModelData& model, int frame, uint8_t alpha) {
  drawObjects(model, {}, false, frame, alpha);
}

void drawFrameWithTable(const ModelData& model, std::span<const unsigned> table, int frame,
                        uint8_t alpha) {
  drawObjects(model, table, true, frame, alpha);
}

}  // namespace render

#pragma once
// Drawable model meshes: vertex buffers when the driver has them, immediate mode otherwise.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "render/gl_entry_points.h"
#include "render/model.h"

namespace common { class Log; }

namespace render {

// True when the GL extension string lists name as a whole word.
bool hasGlExtension(const char* name);
// Whole-word search of name in a space-separated extension list.
bool extensionListed(const char* list, const char* name);
// The driver draws in software (its GL_RENDERER names a software rasteriser): there the
// anisotropic filter's cost grows with a pixel's footprint in the texture, without the
// bound a graphics card's sampler has.
bool softwareRasteriser();
// For tests only: makes hasGlExtension answer no for the named extension.
void hideGlExtension(const std::string& name, bool hidden);

class ModelMesh {
 public:
  // Uploads every frame of the model (or keeps a reference to it without buffers).
  // The model must outlive the mesh.
  void buildMesh(const ModelData& model, common::Log& log);
  // Draws one animation frame; the caller binds the texture and sets blending.
  void drawFrame(int frame, uint8_t alpha) const;

  bool useBuffers() const { return useBuffers_; }
  int frameCount() const { return frameCount_; }
  int cornerCount() const { return cornerCount_; }
  int objectCount() const { return objectCount_; }
  const ModelData* model() const { return model_; }

 private:
  BufferFunctions buffers_;
  std::vector<unsigned> vertexBuffers_;
  std::vector<unsigned> texCoordBuffers_;
  int cornerCount_ = 0;
  int objectCount_ = 0;
  bool useBuffers_ = false;
  const ModelData* model_ = nullptr;
  int frameCount_ = 0;
};

// Immediate-mode drawing of one frame: untextured objects take their material colour.
void drawFrameImmediate(const ModelData& model, int frame, uint8_t alpha);
// The same, binding table[materialIndex] for each textured object (when the table has it).
void drawFrameWithTable(const ModelData& model, std::span<const unsigned> table, int frame,
                        uint8_t alpha);

}  // namespace render

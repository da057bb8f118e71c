// Model files (grafika/*.dat). A model that loads can be drawn: every face of every
// stored frame indexes inside its frame's arrays, and the arrays hold every frame.
#include "fuzz_support.h"
#include "render/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  render::ModelData model;
  if (!render::parseModel({data, size}, model)) {
    FUZZ_REQUIRE(model.objects.empty() && model.materials.empty());
    return 0;
  }
  FUZZ_REQUIRE(size_t(model.objectCount) == model.objects.size());
  FUZZ_REQUIRE(size_t(model.materialCount) == model.materials.size());
  for (const render::ModelObject& o : model.objects) {
    const size_t frames = size_t(o.frameCount);
    FUZZ_REQUIRE(frames >= 1);
    FUZZ_REQUIRE(o.positions.size() == frames * size_t(o.vertexCount));
    FUZZ_REQUIRE(o.texCoords.size() == frames * size_t(o.texCoordCount));
    FUZZ_REQUIRE(o.faces.size() == frames * size_t(o.faceCount));
    for (const render::ModelFace& f : o.faces)
      for (uint16_t v : f.vertex) FUZZ_REQUIRE(v < o.vertexCount || o.faceCount == 0);
  }
  return 0;
}

// Model textures need GL; the file reading in model.cpp does not.
#include <algorithm>

#include "render/model.h"
#include "render/textures.h"

namespace render {

bool loadModelWithTexture(ModelData& model, const std::filesystem::path& modelPath,
                          const std::string& texturePath, std::string* why) {
  loadModelFile(modelPath, model, why);
  // Keeps at least two texture slots, even for a model with zero or one material; three materials
  // give three slots, all set to 0 before loading.
  model.textures.assign(std::max<std::size_t>(2, model.materials.size()), 0u);
  // Every material's texture load is still attempted after an earlier one fails, because the call
  // comes before `&& ok`; the result is false if any load failed.
  bool ok = true;
  for (std::size_t i = 0; i < model.materials.size(); ++i) {
    if (!texturePath.empty())
      ok = loadMipmappedTexture(model.textures.data(), texturePath.c_str(), int(i), true) && ok;
    // Material i reads slot i. This is set even when texturePath is empty, in which case nothing
    // is loaded and the function returns true.
    model.materials[i].textureSlot = int32_t(i);
  }
  return ok;
}

}  // namespace render

#pragma once
// The playing frame drawn as it was before its shortcuts: the level's still part drawn in
// full into the window in every frame (no level image), the walls quad by quad, and the
// whole HUD picture (not its packed bands) as one quad over the whole screen. Frames drawn this way are what the
// shortcuts must look like; the benchmark times them too.
#include <optional>
#include <vector>

#include "render/mesh.h"
#include "render/textures.h"
#include "shell/folders.h"
#include "shell/game.h"

namespace scene_test {

class PlainDrawing {
 public:
  explicit PlainDrawing(shell::Game& game) : game_(game), hudLayout_(game.textures.hudLayout) {
    // The whole HUD picture, where the game keeps only its packed bands.
    GLuint* ui = game.textures.interfaceTextures.data();
    packedHud_ = ui[render::kHudTexture];
    render::loadRawRgbaTexture(ui, shell::dataFile(game.folders, render::kInterfaceFiles[render::kHudTexture]).c_str(),
                               render::kHudTexture);
    use(true);
  }
  ~PlainDrawing() {
    use(false);
    GLuint& hud = game_.textures.interfaceTextures[render::kHudTexture];
    render::releaseTexture(hud);
    hud = packedHud_;
  }
  PlainDrawing(const PlainDrawing&) = delete;
  PlainDrawing& operator=(const PlainDrawing&) = delete;

 private:
  void use(bool plain) {
    render::hideGlExtension("GL_ARB_framebuffer_object", plain);
    // Only the walls look again; the models and terrain keep the buffers they were made with.
    render::hideGlExtension("GL_ARB_vertex_buffer_object", plain);
    game_.scene.levelImage.forget();
    game_.scene.movingFrame.forget();
    game_.scene.walls.forget();
    game_.textures.hudLayout = plain ? std::nullopt : hudLayout_;
  }

  shell::Game& game_;
  std::optional<render::HudLayout> hudLayout_;
  GLuint packedHud_ = 0;
};

}  // namespace scene_test

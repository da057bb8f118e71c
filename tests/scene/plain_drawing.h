#pragma once
// The playing frame drawn as it was before its shortcuts: the level's still part drawn in
// full into the window in every frame (no level image), the walls quad by quad, and the
// HUD picture as one quad over the whole screen. Frames drawn this way are what the
// shortcuts must look like; the benchmark times them too.
#include <optional>
#include <vector>

#include "render/mesh.h"
#include "shell/game.h"

namespace scene_test {

class PlainDrawing {
 public:
  explicit PlainDrawing(shell::Game& game) : game_(game), hudParts_(game.textures.hudParts) { use(true); }
  ~PlainDrawing() { use(false); }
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
    game_.textures.hudParts = plain ? std::nullopt : hudParts_;
  }

  shell::Game& game_;
  std::optional<std::vector<render::ScreenRect>> hudParts_;
};

}  // namespace scene_test

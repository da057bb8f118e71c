#include "shell/viewport.h"

#include "render/view_setup.h"
#include "shell/game.h"

namespace shell {

void clientResized(Game& game, int width, int height) {
  if (width <= 0 || height <= 0) return;
  game.clientWidth = width;
  game.clientHeight = height;
  render::setViewport(width, height);
}

void toggleFullscreen(Game& game) {
  const bool changed = game.fullscreen ? game.window.goWindowed(game.options.width, game.options.height)
                                       : game.window.goFullscreen(game.options.width, game.options.height);
  if (!changed) return;
  game.fullscreen = game.window.isFullscreen();
  // The size message may come later or not at all; the frame after this one must fit.
  int w = 0, h = 0;
  game.window.clientSize(w, h);
  clientResized(game, w, h);
}

void mouseSpace(const Game& game, int& width, int& height) {
  if (game.clientWidth > 0 && game.clientHeight > 0) {
    width = game.clientWidth;
    height = game.clientHeight;
  } else {
    width = game.options.width;
    height = game.options.height;
  }
}

}  // namespace shell

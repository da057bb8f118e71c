// The menus' side of the shell's call points.
#include "render/screens.h"
#include "shell/game.h"
#include "shell/hooks.h"

namespace shell {

void buildMenuWidgets(Game&) {}
void fillResolutionList(Game&) {}
void fillNameField(Game&) {}

void drawScreenWidgets(Game& game) {
  render::drawCursor(game.textures, game.input.mouseX, game.input.mouseY, game.options.width,
                     game.options.height, 0.3f, 0.3f, 0.3f);
}

void clickScreenWidgets(Game&) {}
void nameFieldKeyDown(Game&, int) {}

}  // namespace shell

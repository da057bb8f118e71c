// The scene's side of the shell's call points.
#include <GL/gl.h>

#include "render/screens.h"
#include "shell/app.h"
#include "shell/game.h"
#include "shell/hooks.h"

namespace shell {

void loadParticleResources(Game&) {}
void loadTerrainResources(Game&) {}
void loadFigureModels(Game&) {}
void loadCarModel(Game&) {}
void createHoverFountain(Game&) {}

void playingFrame(Game& game) {
  // Until the scene exists a playing frame shows the cleared screen and the cursor.
  beginPlayingFrame(game);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  render::drawCursor(game.textures, game.input.mouseX, game.input.mouseY, game.options.width,
                     game.options.height, 0.3f, 0.3f, 1.0f);
  game.window.swapBuffers();
  hoverTestCameraButtons(game);
}

void pickCell(Game&, bool) {}
void startSpaceBurst(Game&) {}
void setHoverFountain(Game&, bool, float, float) {}
void releaseTerrainArrays(Game&) {}

}  // namespace shell

#include "shell/resources.h"

#include <GL/gl.h>

#include "render/hud.h"
#include "render/screens.h"
#include "render/textures.h"
#include "shell/game.h"
#include "shell/hooks.h"

namespace shell {

bool loadResources(Game& game) {
  using namespace render;
  GLuint* ui = game.textures.interfaceTextures.data();
  // 1-2: interface pictures.
  RgbaPicture hud;
  loadRawRgbaTexture(ui, kInterfaceFiles[kHudTexture], kHudTexture, &hud);
  game.textures.hudParts = hudPartsOf(hud);
  if (!loadMipmappedTexture(ui, kInterfaceFiles[kCursorTexture], kCursorTexture, false) ||
      !loadMipmappedTexture(ui, kInterfaceFiles[kCursorMaskTexture], kCursorMaskTexture, false) ||
      !loadMipmappedTexture(ui, kInterfaceFiles[kBoxTexture], kBoxTexture, true) ||
      !loadMipmappedTexture(ui, kInterfaceFiles[kMapTexture], kMapTexture, false) ||
      !loadMipmappedTexture(ui, kInterfaceFiles[kMenuTexture], kMenuTexture, false) ||
      !loadMipmappedTexture(ui, kInterfaceFiles[kLogoTexture], kLogoTexture, false)) {
    return false;
  }
  // 3: the loading picture stays on screen while the rest loads.
  drawLogoPicture(game.textures, game.window);
  // 4-5: particles, height field and terrain.
  loadParticleResources(game);
  loadTerrainResources(game);
  // 6
  glEnable(GL_TEXTURE_2D);
  // 7-10: jail, arrow (with its grey texture), running and dying convict.
  // A missing jail or arrow bitmap has shown its message box: loading ends here.
  if (!loadFigureModels(game)) return false;
  // 11: convict colours.
  for (int slot = 0; slot < 5; ++slot) {
    if (!loadMipmappedTexture(game.textures.convictTextures.data(), kConvictFiles[slot], slot,
                              false)) {
      return false;
    }
  }
  // 12: car model.
  loadCarModel(game);
  // 13: car colours.
  for (int slot = 0; slot < 5; ++slot) {
    if (!loadMipmappedTexture(game.textures.carTextures.data(), kCarFiles[slot], slot, false)) {
      return false;
    }
  }
  // 14: fonts.
  game.fonts.font = loadFont("grafika/font.bmp", 1.0f);
  game.fonts.font2 = loadFont("grafika/font2.bmp", 1.0f);
  game.fonts.font3 = loadFont("grafika/font3.bmp", 1.0f);
  game.fonts.font4 = loadFont("grafika/font4.bmp", 5.0f);
  return true;
}

}  // namespace shell

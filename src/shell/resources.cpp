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
  const auto data = [&game](const char* relative) { return dataFile(game.folders, relative); };
  GLuint* ui = game.textures.interfaceTextures.data();
  const auto mipmapped = [&](int slot, bool anisotropic) {
    return loadMipmappedTexture(ui, data(kInterfaceFiles[slot]).c_str(), slot, anisotropic);
  };
  // 1-2: interface pictures.
  RgbaPicture hud;
  loadRawRgbaTexture(ui, data(kInterfaceFiles[kHudTexture]).c_str(), kHudTexture, &hud);
  game.textures.hudParts = hudPartsOf(hud);
  if (!mipmapped(kCursorTexture, false) || !mipmapped(kCursorMaskTexture, false) ||
      !mipmapped(kBoxTexture, true) || !mipmapped(kMapTexture, false) || !mipmapped(kMenuTexture, false) ||
      !mipmapped(kLogoTexture, false)) {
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
    if (!loadMipmappedTexture(game.textures.convictTextures.data(), data(kConvictFiles[slot]).c_str(), slot,
                              false)) {
      return false;
    }
  }
  // 12: car model.
  loadCarModel(game);
  // 13: car colours.
  for (int slot = 0; slot < 5; ++slot) {
    if (!loadMipmappedTexture(game.textures.carTextures.data(), data(kCarFiles[slot]).c_str(), slot, false)) {
      return false;
    }
  }
  // 14: fonts.
  game.fonts.font = loadFont(data("grafika/font.bmp").c_str(), 1.0f);
  game.fonts.font2 = loadFont(data("grafika/font2.bmp").c_str(), 1.0f);
  game.fonts.font3 = loadFont(data("grafika/font3.bmp").c_str(), 1.0f);
  game.fonts.font4 = loadFont(data("grafika/font4.bmp").c_str(), 5.0f);
  return true;
}

}  // namespace shell

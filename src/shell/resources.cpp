#include "shell/resources.h"


#include "render/bitmap.h"
#include "render/hud.h"
#include "render/screens.h"
#include "render/textures.h"
#include "shell/startup_timing.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/options.h"
#include "render/view_setup.h"

namespace shell {
namespace {

constexpr const char* kButtonFontFile = "grafika/font4.bmp";

}  // namespace

bool loadResources(Game& game) {
  using namespace render;
  const auto data = [&game](const char* relative) { return dataFile(game.folders, relative); };
  GLuint* ui = game.textures.interfaceTextures.data();
  const auto mipmapped = [&](int slot, bool anisotropic) {
    return loadMipmappedTexture(ui, data(kInterfaceFiles[slot]).c_str(), slot, anisotropic);
  };
  // The logo first: it stays on screen while the rest loads. Where it can be copied, its
  // texture (for a window resized meanwhile) is made once it shows.
  {
    const auto logo = loadBitmapRgb(data(kInterfaceFiles[kLogoTexture]));
    if (!logo) return false;
    int width = 0, height = 0;
    game.window.clientSize(width, height);
    const bool copied = game.logoImage.make(*logo, width, height);
    if (!copied && !mipmapped(kLogoTexture, false)) return false;
    startupStep("logo picture");
    drawLogoPicture(game.textures, game.window, &game.logoImage);
    firstLogoFrameShown();
    // Before anything else writes to the log: its options section is still open.
    writeLaterOptionsFile(game);
    if (copied && !mipmapped(kLogoTexture, false)) return false;
  }
  // Interface pictures.
  // Only the HUD's bands that show anything are kept, not the whole screen-sized picture.
  game.textures.hudLayout = loadHudTexture(ui, data(kInterfaceFiles[kHudTexture]).c_str(), kHudTexture);
  if (!mipmapped(kCursorTexture, false) || !mipmapped(kCursorMaskTexture, false) ||
      !mipmapped(kBoxTexture, true) || !mipmapped(kMapTexture, false)) {
    return false;
  }
  startupStep("interface pictures");
  // 4-5: particles, height field and terrain.
  loadParticleResources(game);
  loadTerrainResources(game);
  startupStep("particles and terrain");
  // 6
  render::enableTexturing();
  // 7-10: jail, arrow (with its grey texture), running and dying convict.
  // A missing jail or arrow bitmap has shown its message box: loading ends here.
  if (!loadFigureModels(game)) return false;
  startupStep("models");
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
  startupStep("convict and car pictures");
  // 14: fonts.
  game.fonts.font = loadFont(data("grafika/font.bmp").c_str(), 1.0f);
  game.fonts.font2 = loadFont(data("grafika/font2.bmp").c_str(), 1.0f);
  game.fonts.font3 = loadFont(data("grafika/font3.bmp").c_str(), 1.0f);
  // The menus' backdrop and button font are read before the first menu frame.
  game.fonts.font4 = BitmapFont{};
  game.fonts.font4.size = 5.0f;
  startupStep("fonts");
  return true;
}

void releaseMenuPictures(Game& game) {
  render::releaseTexture(game.textures.interfaceTextures[render::kMenuTexture]);
  render::releaseTexture(game.fonts.font4.texture);
  game.menuLayer.release();
}

bool ensureMenuPictures(Game& game) {
  using namespace render;
  GLuint* ui = game.textures.interfaceTextures.data();
  if (game.fonts.font4.texture == 0) loadFontTexture(game.fonts.font4.texture, dataFile(game.folders, kButtonFontFile).c_str());
  if (ui[kMenuTexture] != 0) return true;
  // The first time, a backdrop that cannot be read ends the game as a missing picture at
  // start does, after its message box; read again after play, it is only left out.
  const bool first = !game.menuPicturesShown;
  game.menuPicturesShown = true;
  return loadMipmappedTexture(ui, dataFile(game.folders, kInterfaceFiles[kMenuTexture]).c_str(), kMenuTexture,
                              false, !first) || !first;
}

void releaseLogoPicture(Game& game) {
  render::releaseTexture(game.textures.interfaceTextures[render::kLogoTexture]);
  game.logoImage.release();
}

void writeLaterOptionsFile(Game& game) {
  if (!game.optionsFileLater) return;
  game.optionsFileLater = false;
  createOptionsFile(game.options, game.log);
  startupStep("options file written");
}

}  // namespace shell

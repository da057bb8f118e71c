#include "shell/options_screen.h"

#include <string>
#include <utility>
#include <vector>

#include "menu/screen_rules.h"
#include "platform/platform.h"
#include "render/view_setup.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/menu_screen.h"
#include "shell/options.h"

namespace shell {
namespace {

namespace vk = platform::vk;
using menu::Button;

constexpr int letterKey(char c) { return vk::LetterA + (c - 'A'); }

void draw(Game& game) {
  menu::MenuScreens& m = game.menu;
  const menu::WidgetContext ctx = widgetContext(game);
  m.musicBox.draw();
  m.soundBox.draw();
  m.particlesBox.draw();
  m.resolutionList.draw();
  m.cameraList.draw();
  m.resolutionList.update(ctx);
  m.cameraList.update(ctx);
  hoverAndDraw(m.optionsBack, ctx);
  hoverAndDraw(m.optionsSet, ctx);
  for (int i = 0; i < 3; ++i) m.resolutionLabel.draw();
  for (int i = 0; i < 3; ++i) m.cameraLabel.draw();
  drawKeyHelp(m, "M music   S sound   E effects   Up/Down camera   PgUp/PgDn resolution   Enter set");
}

void click(Game& game) {
  menu::MenuScreens& m = game.menu;
  const menu::WidgetContext ctx = widgetContext(game);
  m.optionsBack.click(ctx);
  m.optionsSet.click(ctx);
  m.musicBox.click(ctx);
  m.soundBox.click(ctx);
  m.particlesBox.click(ctx);
}

// The options by letter: M music, S sound, E effects; Up/Down the camera, Page Up/Down the
// resolution; Enter is Set.
bool key(Game& game, int key) {
  menu::MenuScreens& m = game.menu;
  auto toggle = [&game](menu::CheckBox& box) {
    box.setTicked(!box.ticked);
    playClickSound(game);
  };
  switch (key) {
    case letterKey('M'): toggle(m.musicBox); return true;
    case letterKey('S'): toggle(m.soundBox); return true;
    case letterKey('E'): toggle(m.particlesBox); return true;
    case vk::Up: m.cameraList.navigate(menu::ListKey::Up); return true;
    case vk::Down: m.cameraList.navigate(menu::ListKey::Down); return true;
    case vk::PageUp: m.resolutionList.navigate(menu::ListKey::Up); return true;
    case vk::PageDown: m.resolutionList.navigate(menu::ListKey::Down); return true;
    case vk::Return:
      if (m.optionsSet.onClick) m.optionsSet.onClick();
      return true;
    default: return false;
  }
}

// Back and Escape: where the screen was opened from, the choices discarded.
void back(Game& game) { goToScreen(game, optionsReturnScreen(game)); }

}  // namespace

const Screen kOptionsRow = menuScreenRow<draw, key, click>("options", back, openOptionsScreen);

void openOptionsScreen(Game& game) {
  goToScreen(game, kOptionsScreen);
  loadOptionWidgets(game);
}

void buildOptionsScreen(Game& game) {
  menu::MenuScreens& m = game.menu;
  const menu::FontRef bf = m.buttonFont;
  const menu::FontRef lf = m.listFont;
  Game* g = &game;
  m.musicBox = menu::CheckBox(240, 250, 1.0f, lf, 1, " music", menu::kCheckboxClickSound);
  m.soundBox = menu::CheckBox(420, 250, 1.0f, lf, 1, " sound", menu::kCheckboxClickSound);
  m.particlesBox = menu::CheckBox(590, 250, 1.0f, lf, 1, " particle effects", menu::kCheckboxClickSound);
  m.resolutionList = menu::ListBox(190, 350, 1.0f, 10, 20, lf, 1, 0, false);
  m.cameraList = menu::ListBox(590, 350, 1.0f, 10, 20, lf, 1, 0, false);
  m.optionsBack = shaking(Button(533, 580, 0.7f, bf, [g] { back(*g); }, 1, "Back"), 8);
  m.optionsSet = shaking(Button(320, 580, 0.7f, bf, [g] { applyOptions(*g); }, 1, "Set"), 8);
  m.resolutionLabel = Button(175, 315, 0.3f, bf, nullptr, 1, "Select resolution");
  m.cameraLabel = Button(600, 315, 0.3f, bf, nullptr, 1, "Select camera");
  for (const char* name : menu::kCameraNames) m.cameraList.addItem(name);
}

void loadOptionWidgets(Game& game) {
  menu::MenuScreens& m = game.menu;
  const Options& o = game.options;
  m.musicBox.setTicked(o.music != 0);
  m.soundBox.setTicked(o.sound != 0);
  m.particlesBox.setTicked(o.particles != 0);
  // The line of the size the game runs at: the list follows the display, so the line a
  // stored index named may have moved.
  m.resolutionList.selected = o.resolutionIndex;
  for (size_t row = 0; row < m.resolutionList.items.size(); ++row) {
    if (menu::parseResolution(m.resolutionList.items[row].text) == std::make_pair(int(o.width), int(o.height))) {
      m.resolutionList.select(int(row));
      break;
    }
  }
  if (const auto row = menu::cameraRowOf(o.cameraSetting)) m.cameraList.selected = *row;
}

void applyOptions(Game& game) {
  menu::MenuScreens& m = game.menu;
  Options& o = game.options;
  goToScreen(game, optionsReturnScreen(game));
  if (!o.music && m.musicBox.ticked) restartMusic(game);
  o.music = m.musicBox.ticked;
  o.sound = m.soundBox.ticked;
  o.particles = m.particlesBox.ticked;

  const int16_t previous = o.resolutionIndex;
  o.resolutionIndex = m.resolutionList.selected;
  {
    // Only a line of the list names a size; anything else keeps the display as it is, and
    // so does the line of the size the game runs at.
    const menu::ListItem* item = m.resolutionList.selectedItem();
    const auto size = item ? menu::parseResolution(item->text) : std::nullopt;
    if (size && *size != std::make_pair(int(o.width), int(o.height))) {
      const uint16_t oldWidth = o.width, oldHeight = o.height;
      o.width = static_cast<uint16_t>(size->first);
      o.height = static_cast<uint16_t>(size->second);
      if (!game.fullscreen) {
        // A window takes the new size and leaves the display mode alone; its size
        // message brings the viewport along.
        game.window.setWindowSize(o.width, o.height);
      } else if (game.window.setFullscreenMode(o.width, o.height)) {
        game.window.clientSize(game.clientWidth, game.clientHeight);
        render::setViewport(o.width, o.height);
      } else {
        // The game is quitting; keep the size that works for the next start.
        o.width = oldWidth;
        o.height = oldHeight;
        o.resolutionIndex = previous;
      }
    }
  }

  if (const auto setting = menu::cameraSettingOf(m.cameraList.selected)) o.cameraSetting = *setting;
  game.world.cameraSetting = o.cameraSetting;
  saveOptions(o, m.nameField.text, game.log);
}

int optionsReturnScreen(Game& game) {
  if (!game.overlays.optionsFromPause) return kMainMenu;
  game.overlays.optionsFromPause = false;
  return kPlaying;
}

void fillResolutionList(Game& game) {
  std::vector<menu::ModeInfo> modes;
  for (const platform::DisplayMode& mode : platform::displayModes()) {
    // A driver that names no pixel format gives no reason to drop the mode.
    modes.push_back({mode.width, mode.height, mode.bitsPerPixel > 0 ? mode.bitsPerPixel : 32});
  }
  for (const std::string& text : menu::resolutionTexts(modes, game.options.width, game.options.height))
    game.menu.resolutionList.addItem(text);
}

}  // namespace shell

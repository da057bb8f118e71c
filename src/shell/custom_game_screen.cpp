#include "shell/custom_game_screen.h"

#include <string>
#include <vector>

#include "gameplay/level_flow.h"
#include "menu/screen_rules.h"
#include "platform/platform.h"
#include "shell/custom_pictures.h"
#include "shell/game.h"
#include "shell/level_lists.h"
#include "shell/menu_screen.h"
#include "shell/play_rules.h"

namespace shell {
namespace {

namespace vk = platform::vk;
using menu::Button;

constexpr const char* kCustomKeys = "Up/Down choose   Space mark   Enter play one   P play marked   Esc back";

constexpr int letterKey(char c) { return vk::LetterA + (c - 'A'); }

std::vector<std::string> markedTexts(const menu::ListBox& list) {
  std::vector<std::string> out;
  const uint16_t n = list.countMarked();
  for (uint16_t i = 0; i < n; ++i) out.push_back(list.markedItem(i)->text);
  return out;
}

void playCustomMaps(Game& game, const std::vector<std::string>& maps) {
  const uint32_t now = gameClockNow(game);
  const uint8_t difficulty = menu::difficultyFromBoxes(game.menu.customDifficultyBoxes, 3);
  startPlay(game, gameplay::customPlay(game.world, maps, now, difficulty), now);
}

void draw(Game& game) {
  menu::MenuScreens& m = game.menu;
  const menu::WidgetContext ctx = widgetContext(game);
  m.customList.draw();
  m.customList.update(ctx);
  hoverAndDraw(m.customBack, ctx);
  hoverAndDraw(m.customPlay, ctx);
  m.customLabel.draw();
  m.customLabel.draw();
  drawDifficultyBoxes(m, m.customDifficultyBoxes);
  drawKeyHelp(m, kCustomKeys);
  drawCustomPictures(game);
}

void click(Game& game) {
  menu::MenuScreens& m = game.menu;
  const menu::WidgetContext ctx = widgetContext(game);
  m.customBack.click(ctx);
  m.customPlay.click(ctx);
  const int row = m.customList.rowAt(ctx);
  m.customList.click(ctx);
  if (row >= 0) m.customList.select(row);
  menu::chooseDifficulty(m.customDifficultyBoxes, 3, ctx);
  // A double-click toggled the mark twice, leaving it as it was, and plays that map alone.
  if (game.screenState == kCustomGameScreen && m.customList.noteRelease(ctx)) playSelectedCustomMap(game);
}

bool key(Game& game, int key) {
  menu::MenuScreens& m = game.menu;
  if (menu::ListKey move; listKeyOf(key, move)) {
    m.customList.navigate(move);
    return true;
  }
  if (key == vk::Left || key == vk::Right) {
    uint8_t difficulty = menu::difficultyFromBoxes(m.customDifficultyBoxes, 3);
    stepDifficulty(game, m.customDifficultyBoxes, key, difficulty);
    return true;
  }
  if (key == vk::Space) {
    const int row = m.customList.selected;
    if (row >= 0 && static_cast<size_t>(row) < m.customList.items.size() && static_cast<size_t>(row) < menu::kMaxMarks)
      m.customList.marks[static_cast<size_t>(row)] ^= 1;
    return true;
  }
  if (key == vk::Return) {
    playSelectedCustomMap(game);
    return true;
  }
  if (key == letterKey('P')) {
    playMarkedCustomMaps(game);
    return true;
  }
  return false;
}

// The list's pictures live only while it shows.
void leave(Game& game) { releaseCustomPictures(game.customPictures); }

}  // namespace

const Screen kCustomGameRow = menuScreenRow<draw, key, click>("custom game", backToMainMenu, openCustomGameScreen, leave);

void openCustomGameScreen(Game& game) {
  goToScreen(game, kCustomGameScreen);
  if (game.menu.customList.selected < 0) game.menu.customList.select(0);
}

void buildCustomGameScreen(Game& game) {
  menu::MenuScreens& m = game.menu;
  const menu::FontRef bf = m.buttonFont;
  const menu::FontRef lf = m.listFont;
  Game* g = &game;
  m.customList = menu::ListBox(292, 250, 1.0f, 20, 38, lf, 1, 0, true);
  m.customBack = shaking(Button(533, 580, 0.7f, bf, [g] { backToMainMenu(*g); }, 1, "Back"), 8);
  m.customPlay = shaking(Button(320, 580, 0.7f, bf, [g] { playMarkedCustomMaps(*g); }, 1, "Play"), 8);
  m.customLabel = Button(350, 210, 0.5f, bf, nullptr, 1, "Select level");
  makeDifficultyBoxes(m.customDifficultyBoxes, lf);
  m.customDifficultyBoxes[2].setTicked(true);
}

void fillCustomList(Game& game) {
  menu::MenuScreens& m = game.menu;
  m.customList.clearItems();
  for (const std::string& name : game.catalogue.customList) m.customList.addItem(name);
  showCustomMapInfo(m.customList, game.catalogue);
}

void playSelectedCustomMap(Game& game) {
  if (const menu::ListItem* item = game.menu.customList.selectedItem()) playCustomMaps(game, {item->text});
}

void playMarkedCustomMaps(Game& game) { playCustomMaps(game, markedTexts(game.menu.customList)); }

}  // namespace shell

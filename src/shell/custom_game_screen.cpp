#include "shell/custom_game_screen.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gameplay/level_flow.h"
#include "menu/screen_rules.h"
#include "platform/platform.h"
#include "render/font.h"
#include "shell/custom_pictures.h"
#include "shell/game.h"
#include "shell/level_lists.h"
#include "shell/menu_screen.h"
#include "shell/online_maps.h"
#include "shell/play_rules.h"

namespace shell {
namespace {

namespace vk = platform::vk;
using menu::Button;

constexpr const char* kCustomKeys =
    "Up/Down choose   Space mark   Enter play one   P play marked   O online   Esc back";
constexpr const char* kOnlineKeys = "Up/Down choose   Enter download   O my maps   Esc back";
constexpr const char* kLocalTabText = "My maps";
constexpr const char* kOnlineTabText = "Online";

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

// The list the keys and the pointer work on: the tab's.
menu::ListBox& shownList(menu::MenuScreens& m) { return m.customOnline ? m.onlineList : m.customList; }

// The chosen tab's caption carries the mark; the buttons are made again (their width
// follows the caption) only when the chosen tab changed.
void labelTabs(menu::MenuScreens& m) {
  const std::string mark = std::string(1, menu::kMarkCharacter) + " ";
  const std::string local = (m.customOnline ? "" : mark) + kLocalTabText;
  if (m.customLocalTab.text == local && !m.customOnlineTab.text.empty()) return;
  const std::string online = (m.customOnline ? mark : "") + kOnlineTabText;
  m.customLocalTab = shaking(Button(292, 212, 0.45f, m.buttonFont, nullptr, 1, local), 6);
  m.customOnlineTab =
      shaking(Button(m.customLocalTab.x + m.customLocalTab.width + 30, 212, 0.45f, m.buttonFont, nullptr, 1, online), 6);
}

void switchTab(Game& game, bool online) {
  if (online) openOnlineList(game);
  else game.menu.customOnline = false;
  labelTabs(game.menu);
}

// What the Online tab says: no host, a failure, progress; under the key help. Where a
// download went shows on My maps too.
void drawOnlineNote(Game& game) {
  const std::string& note = game.onlineMaps.note;
  const bool shown = game.menu.customOnline || game.onlineMaps.noteOnMyMaps;
  if (!shown || note.empty() || game.menu.listFont.font == nullptr) return;
  const std::string text = menuText(note);
  const int x = std::max(4, 512 - static_cast<int>(text.size()) * 4);
  render::printText(*game.menu.listFont.font, x, 676, text, 0, 0.8f, true);
}

void draw(Game& game) {
  menu::MenuScreens& m = game.menu;
  const menu::WidgetContext ctx = widgetContext(game);
  labelTabs(m);
  shownList(m).draw();
  shownList(m).update(ctx);
  hoverAndDraw(m.customBack, ctx);
  if (!m.customOnline) hoverAndDraw(m.customPlay, ctx);
  hoverAndDraw(m.customLocalTab, ctx);
  hoverAndDraw(m.customOnlineTab, ctx);
  drawDifficultyBoxes(m, m.customDifficultyBoxes);
  drawKeyHelp(m, m.customOnline ? kOnlineKeys : kCustomKeys);
  // The pictures are the local maps' (the Online rows have none).
  if (!m.customOnline) drawCustomPictures(game);
  drawOnlineNote(game);
}

// Enter or a double-click on the shown list's row.
void chooseRow(Game& game) {
  if (game.menu.customOnline) downloadSelectedOnlineMap(game);
  else playSelectedCustomMap(game);
}

void click(Game& game) {
  menu::MenuScreens& m = game.menu;
  const menu::WidgetContext ctx = widgetContext(game);
  m.customBack.click(ctx);
  if (!m.customOnline) m.customPlay.click(ctx);
  // The tabs change the list only after this release has been given to the one it began on.
  const bool toLocal = m.customOnline && m.customLocalTab.isInside(ctx);
  const bool toOnline = !m.customOnline && m.customOnlineTab.isInside(ctx);
  menu::ListBox& list = shownList(m);
  const int row = list.rowAt(ctx);
  list.click(ctx);
  if (row >= 0) list.select(row);
  menu::chooseDifficulty(m.customDifficultyBoxes, 3, ctx);
  // A double-click toggled the mark twice, leaving it as it was, and plays that map alone
  // (on the Online tab: downloads it).
  if (game.screenState == kCustomGameScreen && list.noteRelease(ctx)) chooseRow(game);
  if (toLocal || toOnline) switchTab(game, toOnline);
}

bool key(Game& game, int key) {
  menu::MenuScreens& m = game.menu;
  if (menu::ListKey move; listKeyOf(key, move)) {
    shownList(m).navigate(move);
    return true;
  }
  if (key == letterKey('O')) {
    switchTab(game, !m.customOnline);
    return true;
  }
  if (key == vk::Left || key == vk::Right) {
    uint8_t difficulty = menu::difficultyFromBoxes(m.customDifficultyBoxes, 3);
    stepDifficulty(game, m.customDifficultyBoxes, key, difficulty);
    return true;
  }
  if (key == vk::Return) {
    chooseRow(game);
    return true;
  }
  // Marks and P are the local maps' (the Online rows are downloaded one at a time).
  if (m.customOnline) return false;
  if (key == vk::Space) {
    const int row = m.customList.selected;
    if (row >= 0 && static_cast<size_t>(row) < m.customList.items.size() && static_cast<size_t>(row) < menu::kMaxMarks)
      m.customList.marks[static_cast<size_t>(row)] ^= 1;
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
  // The two tabs over the list; each switches to its list.
  m.onlineList = menu::ListBox(292, 250, 1.0f, 20, 38, lf, 1, 0, false);
  m.customLocalTab = Button();
  m.customOnlineTab = Button();
  labelTabs(m);
  makeDifficultyBoxes(m.customDifficultyBoxes, lf);
  m.customDifficultyBoxes[2].setTicked(true);
}

void fillCustomList(Game& game) { fillCustomRows(game.menu.customList, game.catalogue); }

void playSelectedCustomMap(Game& game) {
  if (const menu::ListItem* item = game.menu.customList.selectedItem()) playCustomMaps(game, {item->text});
}

void playMarkedCustomMaps(Game& game) { playCustomMaps(game, markedTexts(game.menu.customList)); }

}  // namespace shell

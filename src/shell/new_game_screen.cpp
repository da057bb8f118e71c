#include "shell/new_game_screen.h"

#include "gameplay/level_flow.h"
#include "menu/screen_rules.h"
#include "platform/platform.h"
#include "shell/game.h"
#include "shell/level_lists.h"
#include "shell/menu_screen.h"
#include "shell/play_rules.h"
#include "shell/replays.h"

namespace shell {
namespace {

namespace vk = platform::vk;
using menu::Button;

constexpr const char* kCampaignKeys = "Up/Down choose   Enter play   Esc back";

void draw(Game& game) {
  menu::MenuScreens& m = game.menu;
  const menu::WidgetContext ctx = widgetContext(game);
  syncCampaignList(game);
  // A refilled list (after a won level) has lost its selection: choose again.
  if (m.campaignList.selected < 0) selectDefaultCampaignRow(game);
  m.campaignList.draw();
  m.campaignList.update(ctx);
  hoverAndDraw(m.newGameBack, ctx);
  hoverAndDraw(m.newGamePlay, ctx);
  m.newGameLabel.draw();
  m.newGameLabel.draw();
  drawDifficultyBoxes(m, m.difficultyBoxes);
  drawKeyHelp(m, kCampaignKeys);
}

void click(Game& game) {
  menu::MenuScreens& m = game.menu;
  const menu::WidgetContext ctx = widgetContext(game);
  m.newGameBack.click(ctx);
  m.newGamePlay.click(ctx);
  game.world.difficulty = menu::chooseDifficulty(m.difficultyBoxes, game.world.difficulty, ctx);
  // A release on a row chooses it too (a quick click may end before a frame saw the
  // button held), and a second release on it plays it. Not when a button has left the
  // screen.
  if (game.screenState == kNewGameScreen) {
    if (const int row = m.campaignList.rowAt(ctx); row >= 0) m.campaignList.select(row);
    if (m.campaignList.noteRelease(ctx)) playSelectedCampaignLevel(game);
  }
}

bool key(Game& game, int key) {
  menu::MenuScreens& m = game.menu;
  if (menu::ListKey move; listKeyOf(key, move)) {
    m.campaignList.navigate(move);
    return true;
  }
  if (key == vk::Left || key == vk::Right) {
    stepDifficulty(game, m.difficultyBoxes, key, game.world.difficulty);
    return true;
  }
  if (key == vk::Return) {
    playSelectedCampaignLevel(game);
    return true;
  }
  return false;
}

}  // namespace

const Screen kNewGameRow = menuScreenRow<draw, key, click>("new game", backToMainMenu, openNewGameScreen);

void openNewGameScreen(Game& game) {
  goToScreen(game, kNewGameScreen);
  game.world.difficulty = menu::difficultyFromBoxes(game.menu.difficultyBoxes, game.world.difficulty);
  selectDefaultCampaignRow(game);
}

void buildNewGameScreen(Game& game) {
  menu::MenuScreens& m = game.menu;
  const menu::FontRef bf = m.buttonFont;
  const menu::FontRef lf = m.listFont;
  Game* g = &game;
  m.campaignList = menu::ListBox(292, 250, 1.0f, 20, 38, lf, 1, 0, false);
  m.newGameBack = shaking(Button(533, 580, 0.7f, bf, [g] { backToMainMenu(*g); }, 1, "Back"), 8);
  m.newGamePlay = shaking(Button(320, 580, 0.7f, bf, [g] { playSelectedCampaignLevel(*g); }, 1, "Play"), 8);
  m.newGameLabel = Button(350, 210, 0.5f, bf, nullptr, 1, "Select level");
  makeDifficultyBoxes(m.difficultyBoxes, lf);
  m.difficultyBoxes[1].setTicked(true);
  game.world.difficulty = 2;
  // Every level start turns the camera to the stored distance.
  game.world.cameraSetting = game.options.cameraSetting;
}

// Every re-read empties the list, so the selection goes even when the items stay the same.
void syncCampaignList(Game& game) {
  menu::MenuScreens& m = game.menu;
  if (m.campaignShownFill == game.catalogue.campaignListFills && m.campaignShown == game.catalogue.campaignList) {
    return;
  }
  m.campaignShownFill = game.catalogue.campaignListFills;
  m.campaignShown = game.catalogue.campaignList;
  m.campaignList.clearItems();
  for (size_t row = 0; row < m.campaignShown.size(); ++row)
    m.campaignList.addItem(levelfiles::campaignRowText(game.catalogue, row));
}

void selectDefaultCampaignRow(Game& game) {
  syncCampaignList(game);
  // The records the game keeps (loaded at start, saved after each finished run).
  showCampaignBests(game.menu.campaignList, game.records);
  game.menu.campaignList.select(firstUnwonRow(game.menu.campaignList, game.records, game.catalogue.reachedLevel));
}

void playSelectedCampaignLevel(Game& game) {
  syncCampaignList(game);
  const menu::ListItem* item = game.menu.campaignList.selectedItem();
  if (item == nullptr) return;
  startCampaignRun(game);
  const uint32_t now = gameClockNow(game);
  startPlay(game, gameplay::campaignPlay(game.world, item->text, now), now);
}

}  // namespace shell

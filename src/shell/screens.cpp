/*
 * Builds every menu screen's widgets at start-up, fills the campaign and custom level lists, and
 * passes drawing and left-button releases to the current screen's row in the screen table.
 */
#include "shell/screens.h"

#include "shell/game.h"
#include "shell/highscore_screen.h"
#include "shell/screen_table.h"

namespace shell {

void buildScreens(Game& game) {
  menu::MenuScreens& m = game.menu;
  m.buttonFont = fontRef(game.fonts.font4);
  m.listFont = fontRef(game.fonts.font2);
  m.numberFont = fontRef(game.fonts.font3);
  buildMainMenu(game);
  buildNewGameScreen(game);
  buildCustomGameScreen(game);
  buildOptionsScreen(game);
  buildHighscoreScreen(game);
  buildNameEntryScreen(game);
}

void fillLevelLists(Game& game) {
  syncCampaignList(game);
  fillCustomList(game);
}

// currentScreen gives an unknown state the unused state's row, so there is always a row to draw.
void drawScreen(Game& game) { currentScreen(game).draw(game); }

void clickScreen(Game& game) { currentScreen(game).click(game); }

}  // namespace shell

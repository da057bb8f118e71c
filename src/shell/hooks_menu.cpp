// The menus' side of the shell's call points.
#include "menu/screens.h"
#include "shell/game.h"
#include "shell/hooks.h"

namespace shell {

void buildMenuWidgets(Game& game) { menu::buildScreens(game); }

// Runs last in the start-up, after the catalogue has been read: the level lists too.
void fillResolutionList(Game& game) {
  menu::fillLevelLists(game);
  menu::fillResolutionList(game);
}

void fillNameField(Game& game) { menu::fillNameField(game); }

void drawScreenWidgets(Game& game) {
  // The top-ten table joins here once the online client keeps one.
  static const std::vector<menu::ScoreLine> kNoScores;
  menu::drawScreen(game, kNoScores);
}

void clickScreenWidgets(Game& game) { menu::clickScreen(game); }

void nameFieldKeyDown(Game& game, int virtualKey) { menu::nameFieldKeyDown(game, virtualKey); }

}  // namespace shell

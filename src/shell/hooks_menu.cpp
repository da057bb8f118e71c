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
  std::vector<menu::ScoreLine> lines;
  for (const online::HighscoreEntry& e : game.highscores.entries) lines.push_back({e.score, e.name});
  menu::drawScreen(game, lines);
}

void clickScreenWidgets(Game& game) { menu::clickScreen(game); }

void nameFieldKeyDown(Game& game, int virtualKey) { menu::nameFieldKeyDown(game, virtualKey); }

}  // namespace shell

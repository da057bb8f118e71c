#pragma once
// The highscore screen: the online top ten under its heading, rank by rank, or why there
// is none to show; Back or Enter go to the main menu.
#include "shell/screen.h"

namespace shell {

struct Game;

extern const Screen kHighscoreRow;

void openHighscoreScreen(Game& game);
void buildHighscoreScreen(Game& game);

}  // namespace shell

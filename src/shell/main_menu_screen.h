#pragma once
// The main menu: seven buttons, one under the other (New Game, Custom Game, Options,
// Highscore, Replays, Update, Exit), by the pointer or Up/Down and Enter, and under the
// logo what the last Send or Update did.
#include <array>

#include "menu/screens.h"
#include "shell/screen.h"

namespace shell {

struct Game;

extern const Screen kMainMenuRow;

// The main menu's buttons, top to bottom.
std::array<menu::Button*, 7> mainMenuButtons(menu::MenuScreens& m);
// Start-up: the buttons with their handlers.
void buildMainMenu(Game& game);

}  // namespace shell

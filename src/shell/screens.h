#pragma once
// The menu screens as a whole: building every screen's widgets at start-up, filling the
// level lists, and the current screen's drawing and widgets' answer to a release
// through the table of screens. Each screen's own part is its module
// (main_menu_screen.h, new_game_screen.h, custom_game_screen.h, options_screen.h,
// highscore_screen.h, name_entry_screen.h, replays_screen.h).
#include "shell/custom_game_screen.h"
#include "shell/main_menu_screen.h"
#include "shell/menu_screen.h"
#include "shell/name_entry_screen.h"
#include "shell/new_game_screen.h"
#include "shell/options_screen.h"

namespace shell {

struct Game;

// Start-up: builds every widget with its handler, ticks "normal", difficulty 2, camera items.
void buildScreens(Game& game);
// Start-up, after the catalogue is read: the campaign and custom lists.
void fillLevelLists(Game& game);

// The current screen's own drawing (inside the menu frame).
void drawScreen(Game& game);
// Left-button release: the current screen's widgets in their order.
void clickScreen(Game& game);

}  // namespace shell

#pragma once
// The menu screens of the game: building their widgets, what each draws every frame,
// which widgets answer a left-button release, and what the buttons do.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "menu/screens.h"
#include "menu/widgets.h"

namespace shell {

struct Game;

// The main menu's buttons, top to bottom.
std::array<menu::Button*, 7> mainMenuButtons(menu::MenuScreens& m);

// The widgets' view of the game's input, window size and clock.
menu::WidgetContext widgetContext(Game& game);

// Start-up: builds every widget with its handler, ticks "normal", difficulty 2, camera items.
void buildScreens(Game& game);
// Start-up, after the catalogue is read: the campaign and custom lists.
void fillLevelLists(Game& game);
// The new game screen opens on the first level not yet won, each row with its bests.
void selectDefaultCampaignRow(Game& game);
// The plays the keys and double-clicks start: the selected campaign level, the selected
// custom map alone, the marked custom maps (the custom Play button).
void playSelectedCampaignLevel(Game& game);
void playSelectedCustomMap(Game& game);
void playMarkedCustomMaps(Game& game);

// Start-up, last: the resolution list from the display modes.
void fillResolutionList(Game& game);
// The name field starts with the stored player name.
void fillNameField(Game& game);

// The menu frame's drawer: the current screen's widgets in their per-frame order.
void drawScreen(Game& game);
// The menu pointer, drawn over the screen every frame.
void drawMenuPointer(Game& game);
// Left-button release: the current screen's widgets in their order.
void clickScreen(Game& game);
// Key-down in the name entry screen, before the shell's own keys.
void nameFieldKeyDown(Game& game, int virtualKey);

// Options button: the option widgets from the stored options.
void loadOptionWidgets(Game& game);
// Set button: the options screen's choices into the running game, then saved.
void applyOptions(Game& game);

}  // namespace shell

#pragma once
// The custom game screen: the maps of the levels folder with their titles, pictures and
// convict counts; Space marks, Enter plays one, P or Play the marked ones in order.
#include "shell/screen.h"

namespace shell {

struct Game;

extern const Screen kCustomGameRow;

// The main menu's Custom Game: the first row chosen when none is.
void openCustomGameScreen(Game& game);
void buildCustomGameScreen(Game& game);
// Start-up, after the catalogue is read: the list from it.
void fillCustomList(Game& game);
// The selected custom map alone (Enter, a double-click); the marked maps (Play, P).
void playSelectedCustomMap(Game& game);
void playMarkedCustomMaps(Game& game);

}  // namespace shell

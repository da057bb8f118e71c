#pragma once
// The options screen: music, sound and particle effects, the resolution and the camera;
// Set applies and saves them, Back discards. Opened from the main menu or the pause
// menu, it goes back where it came from.
#include "shell/screen.h"

namespace shell {

struct Game;

extern const Screen kOptionsRow;

// The main menu's Options: the option widgets from the stored options.
void openOptionsScreen(Game& game);
void buildOptionsScreen(Game& game);
// The option widgets from the stored options.
void loadOptionWidgets(Game& game);
// Set: the options screen's choices into the running game, then saved.
void applyOptions(Game& game);
// Where the options screen's Back and Set go: the pause menu it was opened from, or the
// main menu.
int optionsReturnScreen(Game& game);
// Start-up, last: the resolution list from the display modes.
void fillResolutionList(Game& game);

}  // namespace shell

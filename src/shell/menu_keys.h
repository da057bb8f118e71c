#pragma once
// The menus by keyboard alone: the main menu's buttons with Up/Down and Enter, the level
// lists with the list keys, Enter, Space and the difficulty on Left/Right.
namespace shell {

struct Game;

// A key-down on a menu screen. True when the key was the menu's; the window procedure
// then leaves it alone (Escape always goes on to it).
bool menuKeyDown(Game& game, int key, bool repeat);

}  // namespace shell

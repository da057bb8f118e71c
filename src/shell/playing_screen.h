#pragma once
// The playing screen: the level in play, its overlays over it (play_overlays.h), the
// camera by pointer and keys, P pause, F fast-forward, R restart, Tab the overview;
// Escape opens the pause menu.
#include "shell/screen.h"

namespace shell {

struct Game;

extern const Screen kPlayingRow;

// The release over the level's HUD: the overview button or an arrow picked, then the
// camera buttons; the widgets get the position.
void hudRelease(Game& game);
// Tab: the overview on or off.
bool overviewKey(Game& game, int key, bool repeat);
// Play's pictures only: the menus' ones are let go.
void enterScene(Game& game);

}  // namespace shell

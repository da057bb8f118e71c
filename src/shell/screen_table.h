#pragma once
// The table of screens: one row (screen.h) per screen state, the replay viewer's row for
// the playing state while a replay is watched. Adding a screen is one module with its
// row, one entry here and its widgets.
#include <cstddef>

#include "shell/screen.h"

namespace shell {

struct Game;

// The row index of the replay viewer: the playing state while a replay is watched.
inline constexpr int kReplayViewerScreen = 10;
inline constexpr int kScreenCount = 11;

// The row of a table index (a screen state, or kReplayViewerScreen); nullptr outside.
const Screen* screenRow(int index);
// The table index of the screen the game is on.
int screenIndexOf(const Game& game);
// The row of the screen the game is on (an unknown state gets the unused state's row).
const Screen& currentScreen(const Game& game);
// Between passes: when the rules have moved the game to another screen, the old one's
// leave and the new one's enter run. The one place a screen change takes effect.
void applyScreenChange(Game& game);

}  // namespace shell

#pragma once
// Play from here: the watched replay stops at the frame it stands at and the level is the
// player's, the world exactly as the replay left it (convicts, arrows, clock, score). The
// run recorded goes on from the replay's input up to that frame, so it is an ordinary run
// from the level's start. From the live game's results panel it stands in for the run
// watched; from the Replays screen or `korvana --replay` it is a run of its own.
#include <cstddef>

#include "shell/overlay_state.h"

namespace shell {

struct Game;

// "Play from here" in the viewer, over the bar at its right.
inline constexpr int kViewerBarTop = 630;  // the bar's backdrop begins here (the virtual screen)
OverlayButton playFromHereButton();

// A take-over is possible: a replay is watched, its card has gone and it has not run out.
bool canTakeOver(const Game& game);
// Hands the watched level to the player at the viewer's frame, paused; false (nothing
// changed) when that is not possible.
bool takeOverWatchedReplay(Game& game);
// The level in play is a stand-alone run taken over from a replay.
bool standAloneRun(const Game& game);
// A stand-alone run is done: its open recording is kept as left and the game goes back
// where its viewer was opened from (the Replays screen, or the program's end).
void leaveStandAloneRun(Game& game);

}  // namespace shell

#pragma once
// The results panel as it shows: its numbers from the world, its buttons and its
// drawing, in play (results_panel.h) and in the replay viewer alike.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/overlay_state.h"

namespace shell {

struct Game;

inline constexpr int kPanelTop = 200, kPanelBottom = 560;

// The panel's buttons: Retry, Next or Finish, Watch replay (unlabelled when nothing was
// written), Menu.
std::vector<OverlayButton> resultsButtons(const Game& game);
// What the panel shows of the level that ended in the game's world at the game clock
// nowMs (its counts, scores, time and clicks; not the bests, which are the player's).
LevelResults levelResultsOf(const Game& game, bool won, uint32_t nowMs);
// The panel of results r: with the bests and the buttons in play, without them (only
// what happened in the run) in the replay viewer.
void drawResultsPanel(Game& game, const LevelResults& r, bool inPlay);

}  // namespace shell

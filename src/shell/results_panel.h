#pragma once
// The results panel: when a level ends, won or lost, the counts, the level's score and
// the total, time and clicks and the bests so far, with Retry (after a loss) or Next
// (after a win), Watch replay and Menu. The level that follows is loaded only from
// here; the game clock stands still while the panel shows.
#include <cstdint>
#include <string>

#include "gameplay/step.h"
#include "shell/overlay_state.h"
#include "shell/results_view.h"

namespace shell {

struct Game;

// A step ended the level (not while watching): the panel opens with what follows held.
// Takes the step's CustomOver out of events: the panel ends the sequence instead.
void openResultsPanel(Game& game, const gameplay::FrameResult& result, const gameplay::OrbitCamera& cameraBefore,
                      gameplay::Events& events);
void drawResultsPanel(Game& game);
bool resultsKey(Game& game, int key);
void resultsClick(Game& game);

// The panel's buttons.
void resultsContinue(Game& game);  // Retry or Next
void resultsWatchReplay(Game& game);
void resultsMenu(Game& game);
// Send run: the name entry for the won run, which goes to its published map's records.
void resultsSendRun(Game& game);

}  // namespace shell

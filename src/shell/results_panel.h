#pragma once
// The results panel: when a level ends, won or lost, the counts, the level's score and
// the total, time and clicks and the bests so far, with Retry (after a loss) or Next
// (after a win), Watch replay and Menu. The level that follows is loaded only from
// here; the game clock stands still while the panel shows.
#include <cstdint>
#include <string>

#include "gameplay/step.h"
#include "shell/play_overlays.h"

namespace shell {

struct Game;

// A step ended the level (not while watching): the panel opens with what follows held.
// Takes the step's CustomOver out of events: the panel ends the sequence instead.
void openResultsPanel(Game& game, const gameplay::FrameResult& result, const gameplay::OrbitCamera& cameraBefore,
                      gameplay::Events& events);
void drawResultsPanel(Game& game);
// What the panel shows of the level that ended in the game's world at the game clock
// nowMs (its counts, scores, time and clicks; not the bests, which are the player's).
LevelResults levelResultsOf(const Game& game, bool won, uint32_t nowMs);
// The panel of results r: with the bests and the buttons in play, without them (only
// what happened in the run) in the replay viewer.
void drawResultsPanel(Game& game, const LevelResults& r, bool inPlay);
bool resultsKey(Game& game, int key);
void resultsClick(Game& game);

// The panel's buttons.
void resultsContinue(Game& game);  // Retry or Next
void resultsWatchReplay(Game& game);
void resultsMenu(Game& game);

}  // namespace shell

#pragma once
// The game's status lines (platform/status_lines.h): what the shell shows, in words.
// Call points: reportStatus once per idle pass, reportLevelStart and reportLevelEnd where
// the world's events say so, reportTakeOver where the viewer hands a replay to the player.
#include <cstddef>
#include <string>

#include "gameplay/level_flow.h"

namespace shell {

struct Game;

// Once per idle pass, before it draws: the screen (its row's name), the overlay over the level, pause,
// and the level's counters (arrows turned, convicts in) that the last pass drew, one
// line for each that changed, so a line follows the first frame that shows it.
void reportStatus(const Game& game, const char* screen);
// "level-start campaign N" or "level-start custom".
void reportLevelStart(const Game& game);
// "level-end won" or "level-end lost".
void reportLevelEnd(gameplay::LevelEnd end);
// "online-maps N": the custom game screen's Online list was filled with N maps.
void reportOnlineMaps(size_t count);
// "map-saved NAME": a published map was downloaded (or found) as levels/NAME.
void reportMapSaved(const std::string& name);
// "map-run WORD": what became of a run sent for a published map's records: listed,
// dropped, refused (not taken), unsent (no host), undecided.
void reportMapRun(const char* word);
// "take-over F": a watched replay was handed to the player at frame F (the first new one).
void reportTakeOver(size_t frame);

}  // namespace shell

#pragma once
// Play's rules beside the frame: the game clock, entering play, the one consumer of the
// world's events, restart, pause and the clicks handed to the world.
#include <array>
#include <cstdint>

#include "gameplay/events.h"
#include "gameplay/level_flow.h"

namespace shell {

struct Game;

// The sound listener stands at the eye, looking at the grid's corner as the camera does.
void placeListener(Game& game, const std::array<float, 3>& eye);

// The game clock now: the real clock less the time paused, plus the time fast-forwarded.
// Every clock handed to the level flow comes from it.
uint32_t gameClockNow(const Game& game);
// R: the current level starts again at once, at the score it started with, as a new run.
void restartLevel(Game& game);
// P: the next playing frame pauses, or resumes.
void togglePause(Game& game);
// Leaving the playing state: a pause ends with it.
void leavePlay(Game& game);

// A left (forward) or right (backward) release during play: the arrow cell under the
// mouse, if any, is queued for the next frame's step. Nothing while the banner shows or
// the game is paused.
void pickCell(Game& game, bool forward);

// A menu action that enters play: the requested level is loaded and the events applied.
void startPlay(Game& game, const gameplay::LevelRequest& request, uint32_t nowMs);

// Applies events to the screens, the sounds and the particles.
void applyEvents(Game& game, const gameplay::Events& events);

}  // namespace shell

#pragma once
// Play: the playing frame, the clicks it hands to the world, the one consumer of the
// world's events, and the loading of the maps the level flow asks for.
#include <cstdint>

#include "gameplay/events.h"
#include "gameplay/level_flow.h"
#include "gameplay/step.h"

namespace shell {

struct Game;

// The whole pass of the playing state: frame timing, then playFrame at the frame's clock.
void playingFrame(Game& game);
// One playing frame at the real clock realNowMs: the world's steps at the game clock (one;
// none while paused; three while F is held), the first with the clicks picked since the
// last frame, their events applied, edge scrolling, the scene and overlay drawn from the
// world as the steps left it (with the route of the convict heading for the arrow under
// the pointer), the swap, and the hover test of the camera buttons. The result holds the
// events of all the frame's steps; game.frameSteps their inputs.
const gameplay::FrameResult& playFrame(Game& game, uint32_t realNowMs, float timeScale);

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

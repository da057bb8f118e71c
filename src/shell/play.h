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
// One playing frame at the given clock: the world's step with the clicks picked since
// the last frame, its events applied, edge scrolling, the scene and overlay drawn from
// the world as the step left it, the swap, and the hover test of the camera buttons.
const gameplay::FrameResult& playFrame(Game& game, uint32_t nowMs, float timeScale);

// A left (forward) or right (backward) release during play: the arrow cell under the
// mouse, if any, is queued for the next frame's step. Nothing while the banner shows.
void pickCell(Game& game, bool forward);

// A menu action that enters play: the requested level is loaded and the events applied.
void startPlay(Game& game, const gameplay::LevelRequest& request, uint32_t nowMs);

// Applies events to the screens, the sounds and the particles.
void applyEvents(Game& game, const gameplay::Events& events);

}  // namespace shell

#pragma once
// Play: the playing frame, in play and while a replay is watched. What it hands to the
// world and the world's events are the rules' (play_rules.h).
#include <cstdint>

#include "gameplay/events.h"
#include "gameplay/level_flow.h"
#include "gameplay/step.h"
#include "shell/play_rules.h"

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

// The playing state's pass while a replay is watched: the recorded frames at their own
// pace, the viewer's bar over them.
void watchingFrame(Game& game);

}  // namespace shell

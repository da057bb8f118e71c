#pragma once
// One playing frame of the world: the game, the simulator, the solver and replays all
// advance the world through stepFrame, so the same inputs give the same run.
#include <cstdint>
#include <vector>

#include "gameplay/events.h"
#include "gameplay/level_flow.h"
#include "gameplay/world.h"

namespace gameplay {

// A click that picking resolved to an arrow cell: left turns forward, right backward.
struct FrameClick {
  int x = 0, y = 0;
  bool forward = true;
};

// The longest frame the rules play in one step: a second (70 / 1 frame a second). A
// longer pause between frames (after the menus, a stalled machine) is played as this.
inline constexpr float kMaxTimeScale = 70.0f;
// A frame's timeScale as the rules take it: within 0..kMaxTimeScale, 1 for NaN.
float boundedTimeScale(float timeScale);

// Everything from outside that a frame of play depends on.
struct FrameInput {
  uint32_t nowMs = 0;      // the millisecond clock of the frame
  float timeScale = 1.0f;  // 70 / frames per second
  std::vector<FrameClick> clicks;
  // A turn made while the game is paused: the frame applies its clicks and nothing else
  // (no release, no walk, no scoring), so it advances no time.
  bool paused = false;
};

struct FrameResult {
  Events events;
  LevelEnd end = LevelEnd::None;
  // What must be loaded after an ended level; the caller loads it into the world.
  LevelRequest next;
};

// In this order: the frame's clicks (ignored during the banner and off arrows), the
// release from the jail, every convict's walk with its animation, fade and placement,
// the scoring of faded convicts and the level-end tests, and what follows an ending.
// A paused frame stops after the clicks.
void stepFrame(World& world, const FrameInput& input, FrameResult& result);
FrameResult stepFrame(World& world, const FrameInput& input);

}  // namespace gameplay

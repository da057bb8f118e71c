#include "shell/play_clock.h"

#include <algorithm>
#include <cmath>

namespace shell {
namespace {

// One frame's worth of game time; a long frame (after a stay in the menus) gains no
// more than this, so holding F never throws the clock far ahead.
constexpr float kLongestFastFrameMs = 250.0f;

uint32_t frameMs(float timeScale) {
  return static_cast<uint32_t>(std::lround(std::clamp(timeScale * 1000.0f / 70.0f, 0.0f, kLongestFastFrameMs)));
}

}  // namespace

uint32_t gameClockAt(const PlayClock& clock, uint32_t realMs) {
  return (clock.stopped ? clock.pausedAtMs : realMs) - clock.behindMs;
}

uint32_t pacedStepMs(uint32_t fromMs, uint32_t toMs) { return std::min<uint32_t>(toMs - fromMs, 1000); }

namespace {

// The clock stops when the first of pause and hold begins and runs when the last ends;
// it goes on from the game time it stood at (wrapping like the real clock).
void settle(PlayClock& clock, uint32_t realMs) {
  const bool stop = clock.paused || clock.held;
  if (!clock.stopped && stop) {
    clock.stopped = true;
    clock.pausedAtMs = realMs;
  } else if (clock.stopped && !stop) {
    clock.stopped = false;
    clock.behindMs += realMs - clock.pausedAtMs;
  }
}

}  // namespace

void resumeClock(PlayClock& clock, uint32_t realMs) {
  clock.paused = false;
  if (clock.stopped && !clock.held) settle(clock, realMs);
}

void holdClock(PlayClock& clock) { clock.held = true; }

void releaseClock(PlayClock& clock) { clock.held = false; }

FrameClock advanceClock(PlayClock& clock, uint32_t realMs, float timeScale) {
  clock.frameRealMs = realMs;
  if (clock.pauseToggled) {
    clock.pauseToggled = false;
    clock.paused = !clock.paused;
  }
  settle(clock, realMs);
  FrameClock frame;
  if (clock.stopped) {
    frame.steps = 0;
    frame.nowMs = gameClockAt(clock, realMs);
    return frame;
  }
  if (!clock.fastForward) {
    frame.nowMs = gameClockAt(clock, realMs);
    frame.stepMs[0] = frame.nowMs;
    return frame;
  }
  const uint32_t step = frameMs(timeScale);
  clock.behindMs -= 2 * step;
  frame.fast = true;
  frame.steps = kFastForwardSteps;
  frame.nowMs = gameClockAt(clock, realMs);
  for (int i = 0; i < kFastForwardSteps; ++i)
    frame.stepMs[static_cast<size_t>(i)] = frame.nowMs - static_cast<uint32_t>(kFastForwardSteps - 1 - i) * step;
  return frame;
}

}  // namespace shell

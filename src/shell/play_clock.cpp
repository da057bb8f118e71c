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
  return (clock.paused || clock.held ? clock.pausedAtMs : realMs) - clock.behindMs;
}

uint32_t pacedStepMs(uint32_t fromMs, uint32_t toMs) { return std::min<uint32_t>(toMs - fromMs, 1000); }

namespace {

// The clock stops when the first of pause and hold begins and runs when the last ends.
void setStopped(PlayClock& clock, bool paused, bool held, uint32_t realMs) {
  const bool wasStopped = clock.paused || clock.held;
  const bool stopped = paused || held;
  if (!wasStopped && stopped) clock.pausedAtMs = realMs;
  if (wasStopped && !stopped) clock.behindMs += realMs - clock.pausedAtMs;
  clock.paused = paused;
  clock.held = held;
}

}  // namespace

void resumeClock(PlayClock& clock, uint32_t realMs) { setStopped(clock, false, clock.held, realMs); }

void holdClock(PlayClock& clock, uint32_t realMs) { setStopped(clock, clock.paused, true, realMs); }

void releaseClock(PlayClock& clock, uint32_t realMs) { setStopped(clock, clock.paused, false, realMs); }

FrameClock advanceClock(PlayClock& clock, uint32_t realMs, float timeScale) {
  if (clock.pauseToggled) {
    clock.pauseToggled = false;
    setStopped(clock, !clock.paused, clock.held, realMs);
  }
  FrameClock frame;
  if (clock.paused || clock.held) {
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

/*
 * Plays one frame in a fixed order. The clicks come first. Unless the frame is paused, the
 * release, the walk, the scoring and the level-end handling follow, and each of them adds to the
 * same event list.
 */
#include "gameplay/step.h"

#include <algorithm>
#include <cmath>

#include "gameplay/rules.h"

namespace gameplay {

float boundedTimeScale(float s) {
  // std::clamp would pass NaN through unchanged, so a NaN scale is played as one ordinary frame.
  if (std::isnan(s)) return 1.0f;
  return std::clamp(s, 0.0f, kMaxTimeScale);
}

void stepFrame(World& w, const FrameInput& in, FrameResult& r) {
  // Resetting first keeps a reused FrameResult clean of the previous frame, including when a
  // paused frame returns early.
  r.events.clear();
  r.end = LevelEnd::None;
  r.next = LevelRequest{};
  for (const FrameClick& c : in.clicks) {
    if (!clickCell(w, c.x, c.y, c.forward, in.nowMs)) continue;
    Event e;
    e.type = EventType::ArrowTurned;
    e.cellX = c.x;
    e.cellY = c.y;
    e.forward = c.forward;
    r.events.push_back(e);
  }
  if (in.paused) return;
  releaseConvict(w, in.nowMs, r.events);
  advanceConvicts(w, boundedTimeScale(in.timeScale), r.events);
  r.end = scoreConvicts(w, in.nowMs, r.events);
  r.next = afterLevelEnd(w, r.end, r.events);
}

FrameResult stepFrame(World& w, const FrameInput& in) {
  FrameResult r;
  stepFrame(w, in, r);
  return r;
}

}  // namespace gameplay

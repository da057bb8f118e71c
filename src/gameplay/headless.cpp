/*
 * Runs a map without a screen through the game's own stepFrame. startHeadlessLevel puts the world
 * into a campaign-level start. runHeadless then loops: it asks the InputSource for each frame's
 * clock and clicks, steps the frame, counts releases and shows the frame to the observer.
 * fixedRateClock gives the usual steady clock, and resultLine and countersLine print the outcome
 * and the counters.
 */
#include "gameplay/headless.h"

#include <string>

#include "gameplay/level_flow.h"

namespace gameplay {

void startHeadlessLevel(World& w, const HeadlessStart& start, Events& events) {
  w.difficulty = static_cast<uint8_t>(start.difficulty);
  w.score = start.score;
  // Banking the start score makes it the score that backToLevel falls back to.
  w.bankedScore = start.score;
  w.campaignLevel = static_cast<uint16_t>(start.campaignLevel);
  w.customMode = 0;
  w.runningFrames = start.runningFrames;
  w.dyingFrames = start.dyingFrames;
  // bannerUntil must be set before resetLevelView, because that copies it into nextReleaseMs. This
  // makes the first release fall when the banner ends.
  w.bannerUntil = start.startMs + kStartBannerMs;
  resetLevelView(w);
  startLoadedLevel(w, "Level " + std::to_string(start.campaignLevel), start.startMs, events);
  // The seed is applied after startLoadedLevel, so it replaces the random state that start leaves.
  if (start.seed) w.rng.seed(*start.seed);
}

std::string resultLine(const HeadlessRun& run, const World& w) {
  const char* result = run.end == LevelEnd::Won ? "won" : run.end == LevelEnd::Lost ? "lost" : "running";
  return std::string("result ") + result + " frames " + std::to_string(run.frames) + " released " +
         std::to_string(run.released) + " escaped " + std::to_string(w.escapedCount) + " dead " +
         std::to_string(w.deadCount) + " target " + std::to_string(w.targetCount) + " score " +
         std::to_string(w.score);
}

std::string countersLine(int frame, int released, const World& w) {
  return "frame " + std::to_string(frame) + " released " + std::to_string(released) + " jail " +
         std::to_string(w.jailCount) + " walking " + std::to_string(w.convicts.size()) + " escaped " +
         std::to_string(w.escapedCount) + " dead " + std::to_string(w.deadCount) + " target " +
         std::to_string(w.targetCount) + " score " + std::to_string(w.score);
}

void fixedRateClock(uint32_t startMs, int fps, int frame, FrameInput& input) {
  // With startMs 10000, fps 60 and frame 7: 7000 / 60 = 116, so nowMs is 10116 and timeScale is
  // about 1.167. The int64 product keeps large frame numbers from overflowing.
  input.nowMs = startMs + static_cast<uint32_t>(int64_t{frame} * 1000 / fps);
  input.timeScale = 70.0f / static_cast<float>(fps);
}

HeadlessRun runHeadless(World& w, int maxFrames, const InputSource& source, const FrameObserver& observe) {
  HeadlessRun run;
  FrameInput input;
  FrameResult result;
  while (run.frames < maxFrames && run.end == LevelEnd::None) {
    // input is reused from frame to frame: only the clicks are emptied, so a source that leaves
    // the clock alone repeats the last frame's clock.
    input.clicks.clear();
    source(run.frames, w, input);
    stepFrame(w, input, result);
    for (const Event& e : result.events)
      if (e.type == EventType::Release) ++run.released;
    if (observe) observe(run.frames, input, result);
    // The end is taken after the observer has seen the frame, so the last frame run is the one
    // that won or lost.
    run.end = result.end;
    ++run.frames;
  }
  return run;
}

}  // namespace gameplay

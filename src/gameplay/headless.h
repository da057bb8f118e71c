#pragma once
// Frames without a screen: korvana-sim, the content generator's solver and the
// editor's trial runs play a map through the same step as the game.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "gameplay/step.h"
#include "gameplay/world.h"

namespace gameplay {

// How a headless run starts its map: as a campaign level (1 unless told) whose banner
// started at startMs, so the first release is due when the banner ends at startMs + 2000.
struct HeadlessStart {
  uint32_t startMs = 10000;
  int campaignLevel = 1;
  int difficulty = 2;
  int32_t score = 0;
  std::optional<uint32_t> seed;  // the generator's seed; by default the level start's
  int runningFrames = 12;        // frame counts of the two convict models
  int dyingFrames = 1;
};

// Puts the map already in world.map into play as described (counters, cars, banner).
void startHeadlessLevel(World& world, const HeadlessStart& start, Events& events);

// The clock of frame k at a steady rate: startMs + floor(k x 1000 / fps), timeScale 70 / fps.
void fixedRateClock(uint32_t startMs, int fps, int frame, FrameInput& input);

// Fills a frame's input (clock and clicks) from the world as it stands before the frame.
using InputSource = std::function<void(int frame, const World& world, FrameInput& input)>;
// Sees every frame's input and result.
using FrameObserver = std::function<void(int frame, const FrameInput& input, const FrameResult& result)>;

struct HeadlessRun {
  LevelEnd end = LevelEnd::None;
  int frames = 0;    // frames run
  int released = 0;  // convicts let out of the jail
};

// The run's last line as korvana-sim prints it and the browser's viewer shows it:
// "result won|lost|running frames N released N escaped N dead N target N score N".
std::string resultLine(const HeadlessRun& run, const World& world);
// The world's counters after `frame` frames, one line, for comparing a run at any frame:
// "frame N released N jail N walking N escaped N dead N target N score N".
std::string countersLine(int frame, int released, const World& world);

// Steps frames until the level is won or lost or maxFrames frames have run.
HeadlessRun runHeadless(World& world, int maxFrames, const InputSource& input, const FrameObserver& observe = {});

}  // namespace gameplay

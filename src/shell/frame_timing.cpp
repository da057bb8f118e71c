/*
 * At each loop pass's end, measures the frame rate against the last playing frame's start. At the
 * next playing frame's start, turns that rate into the time scale its steps use.
 */
#include "shell/frame_timing.h"

#include "platform/platform.h"
#include "shell/game.h"

namespace shell {

double framesPerSecondFor(uint64_t elapsedTicks, double counterReciprocal, double previous) {
  const double elapsedMs = double(elapsedTicks) * 1000.0 * counterReciprocal;
  // Two samples in the same counter tick give no rate; keep the last one.
  if (elapsedMs <= 0.0) return previous;
  // A frame of 1000/70 ms gives 70 frames per second.
  return 1000.0 / elapsedMs;
}

void measureFrameRate(Game& game) {
  FrameTiming& t = game.timing;
  t.passEndCounter = platform::performanceCounter();
  t.framesPerSecond =
      framesPerSecondFor(t.passEndCounter - t.frameStartCounter, t.counterReciprocal,
                         t.framesPerSecond);
}

void beginPlayingFrame(Game& game) {
  FrameTiming& t = game.timing;
  t.frameStartCounter = platform::performanceCounter();
  t.frameTimeMs = platform::ticksMs();
  t.timeScale = timeScaleFor(t.framesPerSecond);
}

}  // namespace shell

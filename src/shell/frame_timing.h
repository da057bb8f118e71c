#pragma once
// Frame timing: the frame rate measured at each pass's end and the time scale a playing
// frame's steps take from it.
#include <cstdint>

#include "gameplay/step.h"

namespace shell {

struct Game;

// Pass end: framesPerSecond from the last playing frame's start to now.
void measureFrameRate(Game& game);
// Start of a playing frame: frame-start counter, frameTimeMs, timeScale.
void beginPlayingFrame(Game& game);
// framesPerSecond for a counter difference, and the timeScale that follows from it.
double framesPerSecondFor(uint64_t elapsedTicks, double counterReciprocal, double previous);
// Bounded as the rules play it: a frame after a long stay in the menus counts as one second.
inline float timeScaleFor(double framesPerSecond) { return gameplay::boundedTimeScale(float(70.0 / framesPerSecond)); }

}  // namespace shell

#pragma once
// With KORVANA_TIMING set (the benchmarks): start-up steps and frame times on standard
// error. KORVANA_TIMING=menus measures every menu screen in turn, 200 frames each.
#include <cstdint>
#include <vector>

namespace shell {

struct TimingReport {
  bool enabled = false;
  uint64_t startCounter = 0;
  bool logoShown = false;
  bool everyMenu = false;
  std::vector<double> menuFrameMs;
  bool menuReported = false;
  int playingFrames = 0;
  uint64_t lastStepCounter = 0;
};
// The run's one report; its clock starts at the first call.
TimingReport& timingReport();
double msBetween(uint64_t from, uint64_t to);

// The time since the last step on standard error, and once the logo is first on screen,
// the time from the start.
void startupStep(const char* step);
void firstLogoFrameShown();

}  // namespace shell

/*
 * Keeps one timing report for the run, switched on by KORVANA_TIMING, and writes the time of each
 * start-up step and of the first logo frame to standard error.
 */
#include "shell/startup_timing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace shell {

TimingReport& timingReport() {
  static TimingReport report = [] {
    TimingReport r;
    const char* wanted = std::getenv("KORVANA_TIMING");
    r.enabled = wanted != nullptr;
    r.startCounter = platform::performanceCounter();
    // The && keeps strcmp from ever seeing a null pointer when the variable is unset.
    r.everyMenu = r.enabled && std::strcmp(wanted, "menus") == 0;
    r.lastStepCounter = r.startCounter;
    return r;
  }();
  return report;
}

double msBetween(uint64_t from, uint64_t to) {
  // Counter ticks become milliseconds: 3,000,000 ticks at a frequency of 10,000,000 give 300 ms.
  return double(to - from) * 1000.0 / double(platform::performanceFrequency());
}

void startupStep(const char* step) {
  TimingReport& report = timingReport();
  if (!report.enabled) return;
  const uint64_t now = platform::performanceCounter();
  std::fprintf(stderr, "timing: start-up step %.3f ms %s\n", msBetween(report.lastStepCounter, now), step);
  report.lastStepCounter = now;
}

void firstLogoFrameShown() {
  TimingReport& report = timingReport();
  // Only the first call reports, and that step also moves lastStepCounter on.
  if (!report.enabled || report.logoShown) return;
  report.logoShown = true;
  startupStep("first logo frame drawn");
  std::fprintf(stderr, "timing: first logo frame %.3f ms\n", msBetween(report.startCounter, platform::performanceCounter()));
  std::fflush(stderr);
}

}  // namespace shell

#pragma once
// The one factor every test deadline is multiplied by: KORVANA_TEST_TIME_FACTOR (default
// 1; scripts/test sets it from the machine's load). Deadlines are generous liveness
// bounds; speed itself is measured by the benchmarks, never decided in a test.
#include <chrono>
#include <cstdlib>

inline double testTimeFactor() {
  static const double factor = [] {
    const char* text = std::getenv("KORVANA_TEST_TIME_FACTOR");
    const double f = text ? std::strtod(text, nullptr) : 1.0;
    return f >= 1.0 && f <= 100.0 ? f : 1.0;
  }();
  return factor;
}

// A deadline's length times the factor.
template <class Rep, class Period>
std::chrono::milliseconds scaled(std::chrono::duration<Rep, Period> d) {
  return std::chrono::milliseconds(
      static_cast<long long>(std::chrono::duration<double, std::milli>(d).count() * testTimeFactor()));
}

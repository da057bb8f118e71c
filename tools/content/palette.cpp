/*
 * Maps each of the five colour codes to a base and an accent colour and to a 0..1 pattern mask.
 * Callers mix base toward accent by patternAt, so colours differ by texture as well as hue. Colour
 * lookups clamp codes outside 0..4, while patternAt sends every code other than 0..3 to checks.
 */
#include "palette.h"

#include <algorithm>
#include <cmath>

namespace content {

Rgb colourBase(int colour) {
  static const uint32_t base[kColourCount] = {0x2456D0, 0x202024, 0x2A9A38, 0xC82A24, 0xF0C420};
  return hex(base[std::clamp(colour, 0, kColourCount - 1)]);
}

Rgb colourAccent(int colour) {
  static const uint32_t accent[kColourCount] = {0xA8C8FF, 0x9A9AA4, 0xB4F0A0, 0xFFB0A0, 0x6A4A10};
  return hex(accent[std::clamp(colour, 0, kColourCount - 1)]);
}

namespace {
// Soft-edged square wave: 1 in the first half of each period.
float band(float t) {
  // Example: t = 2.03 gives f = 0.03, halfway up the 0.06 ramp, so 0.5. Any f from 0.56 up gives
  // 0.
  const float f = t - std::floor(t);
  const float edge = 0.06f;
  if (f < edge) return f / edge;
  if (f < 0.5f) return 1.0f;
  if (f < 0.5f + edge) return 1.0f - (f - 0.5f) / edge;
  return 0.0f;
}
}  // namespace

float patternAt(int colour, float x, float y, float p) {
  switch (colour) {
    case 0:  // horizontal stripes
      return band(y / p);
    case 1: {  // dots
      const float fx = x / p - std::floor(x / p) - 0.5f, fy = y / p - std::floor(y / p) - 0.5f;
      const float d = std::sqrt(fx * fx + fy * fy);
      return std::clamp((0.3f - d) / 0.06f, 0.0f, 1.0f);
    }
    case 2: {  // chevrons pointing up
      const float fx = x / p - std::floor(x / p);
      return band((y + std::fabs(fx - 0.5f) * p * 1.2f) / p);
    }
    case 3:  // diagonal stripes
      return band((x + y) / (p * 1.2f));
    default: {  // checks
      const float a = band(x / p), b = band(y / p);
      // Either band but not both, which makes the checks.
      return a * (1 - b) + b * (1 - a);
    }
  }
}

}  // namespace content

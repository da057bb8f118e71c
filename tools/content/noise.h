#pragma once
// Seeded randomness and smooth noise, the same on every run and every machine.
#include <cmath>
#include <cstdint>

namespace content {

// SplitMix64: small, fast and fully specified, unlike the standard distributions.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double uniform() { return (next() >> 11) * (1.0 / 9007199254740992.0); }
  double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

 private:
  uint64_t state_;
};

// Hash of a lattice point to [0, 1).
inline float latticeValue(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / 16777216.0f;
}

// Value noise on a lattice of the given period (tileable), smooth-stepped.
inline float valueNoise(float x, float y, int period, uint32_t seed) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - x0, fy = y - y0;
  auto wrap = [period](int v) { return ((v % period) + period) % period; };
  const float a = latticeValue(wrap(x0), wrap(y0), seed), b = latticeValue(wrap(x0 + 1), wrap(y0), seed);
  const float c = latticeValue(wrap(x0), wrap(y0 + 1), seed), d = latticeValue(wrap(x0 + 1), wrap(y0 + 1), seed);
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

// Fractal sum of octaves; u, v in [0, 1) of a tile, result about 0..1.
inline float fractalNoise(float u, float v, int basePeriod, int octaves, uint32_t seed) {
  float sum = 0, amp = 0.5f, norm = 0;
  int period = basePeriod;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * valueNoise(u * period, v * period, period, seed + i * 101);
    norm += amp;
    amp *= 0.5f;
    period *= 2;
  }
  return sum / norm;
}

}  // namespace content

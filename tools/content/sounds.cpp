// The effects as 16-bit mono PCM WAV files: a gunshot, a soft click, a siren, and the
// results panel's won and lost tunes.
#include <algorithm>
#include <cmath>

#include "bundle.h"
#include "noise.h"

namespace content {
namespace {

constexpr int kRate = 22050;
constexpr float kTwoPi = 6.28318530718f;

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Peak-normalises to `peak` and writes a canonical 44-byte-header WAV.
std::vector<uint8_t> encodeWav(std::vector<float> samples, float peak) {
  float maxAbs = 1e-6f;
  for (float s : samples) maxAbs = std::max(maxAbs, std::fabs(s));
  std::vector<uint8_t> out;
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  put32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono: the game places effects in 3D
  put32(out, kRate);
  put32(out, kRate * 2);
  put16(out, 2);
  put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put32(out, dataBytes);
  for (float s : samples) {
    const long v = std::lround(std::clamp(s / maxAbs * peak, -1.0f, 1.0f) * 32767.0f);
    put16(out, static_cast<uint16_t>(static_cast<int16_t>(v)));
  }
  return out;
}

std::vector<float> gunshot() {
  const int n = static_cast<int>(kRate * 0.9);
  std::vector<float> s(n);
  Rng rng(101);
  float lp = 0, lp2 = 0, phase = 0;
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float noise = static_cast<float>(rng.range(-1, 1));
    // The crack: bright noise that dies in a few milliseconds.
    const float crack = noise * std::exp(-t * 90);
    // The boom: low-passed noise and a falling low tone.
    lp += (noise - lp) * 0.18f;
    lp2 += (lp - lp2) * 0.25f;
    const float freq = 40 + 90 * std::exp(-t * 25);
    phase += kTwoPi * freq / kRate;
    const float boom = (lp2 * 3.0f + std::sin(phase) * 0.8f) * std::exp(-t * 9);
    // A short echo from the prison walls.
    const float echo = (t > 0.12f) ? lp2 * 1.5f * std::exp(-(t - 0.12f) * 7) : 0;
    s[i] = crack * 0.9f + boom + echo * 0.5f;
  }
  return s;
}

std::vector<float> click() {
  const int n = static_cast<int>(kRate * 0.05);
  std::vector<float> s(n);
  Rng rng(102);
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kRate;
    s[i] = (std::sin(kTwoPi * 1800 * t) * 0.7f + std::sin(kTwoPi * 900 * t) * 0.4f +
            static_cast<float>(rng.range(-0.2, 0.2))) * std::exp(-t * 140);
  }
  return s;
}

std::vector<float> siren() {
  const float len = 3.2f;
  const int n = static_cast<int>(kRate * len);
  std::vector<float> s(n);
  float phase = 0;
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kRate;
    // A wail that rises and falls twice, with the odd harmonics of a horn.
    const float freq = 620 + 480 * (0.5f - 0.5f * std::cos(kTwoPi * t / 1.6f));
    phase += kTwoPi * freq / kRate;
    const float tone = std::tanh(2.2f * std::sin(phase)) * 0.8f + 0.2f * std::sin(3 * phase);
    const float env = std::min(1.0f, t / 0.15f) * std::min(1.0f, (len - t) / 0.4f);
    s[i] = tone * env;
  }
  return s;
}

// Plucked notes with a little bell in them, each starting at its own time.
std::vector<float> notes(const std::vector<std::pair<float, float>>& startAndHz, float len) {
  const int n = static_cast<int>(kRate * len);
  std::vector<float> s(n, 0.0f);
  for (const auto& [start, hz] : startAndHz) {
    for (int i = static_cast<int>(start * kRate); i < n; ++i) {
      const float t = static_cast<float>(i) / kRate - start;
      const float env = std::min(1.0f, t / 0.01f) * std::exp(-t * 3.5f);
      s[i] += (std::sin(kTwoPi * hz * t) * 0.7f + std::sin(kTwoPi * 2 * hz * t) * 0.2f +
               std::sin(kTwoPi * 3 * hz * t) * 0.1f) * env * 0.5f;
    }
  }
  return s;
}

// A rising major arpeggio: the level is won.
std::vector<float> won() { return notes({{0.0f, 523.25f}, {0.12f, 659.25f}, {0.24f, 783.99f}, {0.36f, 1046.5f}}, 1.6f); }

// Two falling low notes, the second a semitone flat: the level is lost.
std::vector<float> lost() {
  std::vector<float> s = notes({{0.0f, 246.94f}, {0.35f, 233.08f}}, 1.6f);
  // A muted, buzzy edge.
  for (float& v : s) v = std::tanh(v * 2.0f) * 0.6f;
  return s;
}

}  // namespace

void makeSounds(Bundle& out) {
  out.add("sound/gunfire.wav", encodeWav(gunshot(), 0.95f));
  out.add("sound/checkbox.wav", encodeWav(click(), 0.6f));
  out.add("sound/siren.wav", encodeWav(siren(), 0.55f));
  out.add("sound/won.wav", encodeWav(won(), 0.6f));
  out.add("sound/lost.wav", encodeWav(lost(), 0.6f));
}

}  // namespace content

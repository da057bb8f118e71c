// Three songs composed by code (drums, bass, chords, a melody in phrases) and encoded
// as Ogg Vorbis. The same seeds give the same notes and the same bytes.
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "bundle.h"
#include "noise.h"

namespace content {
namespace {

// Every voice and the encoder share this sample rate. A time in seconds times kRate gives a sample
// index, so 0.5 s starts at sample 11025.
constexpr int kRate = 22050;
constexpr float kTwoPi = 6.28318530718f;

// One song's recipe. renderSong reads the tempo, key and chord degrees, composePhrase reads the
// progression, and the seed fixes every random choice.
struct SongSpec {
  const char* file;
  const char* title;
  uint64_t seed;
  float bpm;
  int root;          // MIDI note of the key
  bool minor;
  int progression[4];  // scale degrees, one chord per bar
  float leadBrightness;
};

// Equal-tempered pitch: note 69 gives 440 Hz, 57 gives 220 Hz, and each semitone multiplies by the
// twelfth root of two.
float midiHz(float note) { return 440.0f * std::pow(2.0f, (note - 69) / 12.0f); }

struct Track {
  std::vector<float> left, right;
  explicit Track(size_t n) : left(n), right(n) {}
  void add(size_t i, float v, float pan) {
    // Samples past the end are dropped, so notes that ring beyond the buffer are cut off there.
    if (i >= left.size()) return;
    // Pan tilts the two gains linearly: 0 weights both sides 1, 0.2 gives 0.8 left and 1.2 right,
    // and -0.5 gives 1.5 left and 0.5 right.
    left[i] += v * (1 - pan);
    right[i] += v * (1 + pan);
  }
};

int scaleNote(const SongSpec& s, int degree) {
  static const int major[7] = {0, 2, 4, 5, 7, 9, 11};
  static const int minor[7] = {0, 2, 3, 5, 7, 8, 10};
  // Floor division by 7, so negative degrees fall into the octave below: degree -1 gives oct -1
  // and d 6, and degree 9 gives oct 1 and d 2.
  const int oct = (degree >= 0) ? degree / 7 : -((6 - degree) / 7);
  const int d = degree - oct * 7;
  // Example: root 57, minor, degree 9 gives 57 + 12 + 3 = 72.
  return s.root + oct * 12 + (s.minor ? minor[d] : major[d]);
}

// FM voice: a bright attack that mellows, like a small electric piano.
void fmNote(Track& t, double start, double len, float note, float vel, float bright, float pan) {
  // The loop runs 0.25 s past len so that the release tail is rendered.
  const size_t i0 = static_cast<size_t>(start * kRate);
  const size_t n = static_cast<size_t>((len + 0.25) * kRate);
  const float f = midiHz(note);
  for (size_t k = 0; k < n; ++k) {
    const float tt = static_cast<float>(k) / kRate;
    // An 8 ms linear attack, a slow decay at rate 2.2 per second, and after len a fast release at
    // rate 18.
    const float env = std::min(1.0f, tt / 0.008f) * std::exp(-tt * 2.2f) * (tt < len ? 1.0f : std::exp(-(tt - static_cast<float>(len)) * 18));
    // Modulation depth starts at 2.2 × bright and settles to 0.6 × bright.
    const float index = bright * (0.6f + 1.6f * std::exp(-tt * 7));
    // Vibrato of ±0.4% at 5.5 Hz, faded in over the first third of a second.
    const float vib = 1 + 0.004f * std::sin(kTwoPi * 5.5f * tt) * std::min(1.0f, tt * 3);
    const float ph = kTwoPi * f * vib * tt;
    // The modulator runs at twice the carrier's phase.
    t.add(i0 + k, vel * env * std::sin(ph + index * std::sin(ph * 2.0f)), pan);
  }
}

void bassNote(Track& t, double start, double len, float note, float vel) {
  const size_t i0 = static_cast<size_t>(start * kRate);
  const size_t n = static_cast<size_t>((len + 0.05) * kRate);
  const float f = midiHz(note);
  float lp = 0;
  for (size_t k = 0; k < n; ++k) {
    const float tt = static_cast<float>(k) / kRate;
    // Phase is the fractional part of the cycles elapsed, 0..1, and saw maps it to a -1..1 ramp.
    const float ph = f * tt - std::floor(f * tt);
    const float saw = 2 * ph - 1;
    // One-pole low-pass: lp moves 12% of the way to the saw each sample, softening its edges. lp
    // restarts at 0 for each note.
    lp += (saw - lp) * 0.12f;
    // A 5 ms attack, a 30% droop across the held length, then a release at rate 60 within the 0.05
    // s tail.
    const float env = std::min(1.0f, tt / 0.005f) * (tt < len ? 1.0f - 0.3f * tt / static_cast<float>(len) : std::exp(-(tt - static_cast<float>(len)) * 60));
    t.add(i0 + k, vel * env * (lp * 0.8f + 0.5f * std::sin(kTwoPi * f * tt)), 0);
  }
}

void padChord(Track& t, double start, double len, const int notes[3], float vel) {
  const size_t i0 = static_cast<size_t>(start * kRate);
  const size_t n = static_cast<size_t>((len + 0.4) * kRate);
  for (size_t k = 0; k < n; ++k) {
    const float tt = static_cast<float>(k) / kRate;
    // A 0.35 s swell, held until len, then a release at rate 8 during the 0.4 s tail.
    const float env = std::min(1.0f, tt / 0.35f) * (tt < len ? 1.0f : std::exp(-(tt - static_cast<float>(len)) * 8));
    float v = 0;
    for (int j = 0; j < 3; ++j) {
      const float f = midiHz(static_cast<float>(notes[j]));
      // Each chord tone is two sines detuned by ±0.3%, so they beat. Six sines summed and divided
      // by 6 stay within -1..1.
      v += std::sin(kTwoPi * f * 1.003f * tt) + std::sin(kTwoPi * f * 0.997f * tt);
    }
    t.add(i0 + k, vel * env * v / 6, (k % 2) ? 0.15f : -0.15f);
  }
}

void kick(Track& t, double start, float vel) {
  const size_t i0 = static_cast<size_t>(start * kRate);
  float ph = 0;
  for (size_t k = 0; k < static_cast<size_t>(0.3 * kRate); ++k) {
    const float tt = static_cast<float>(k) / kRate;
    // Phase accumulates per sample, so the sweep from 155 Hz down toward 45 Hz stays continuous.
    ph += kTwoPi * (45 + 110 * std::exp(-tt * 30)) / kRate;
    t.add(i0 + k, vel * std::sin(ph) * std::exp(-tt * 9), 0);
  }
}

// The noise comes from the caller's generator, so the number and order of drum calls decide every
// later drum sample.
void snare(Track& t, double start, float vel, Rng& rng) {
  const size_t i0 = static_cast<size_t>(start * kRate);
  float hp = 0, prev = 0;
  for (size_t k = 0; k < static_cast<size_t>(0.2 * kRate); ++k) {
    const float tt = static_cast<float>(k) / kRate;
    const float noise = static_cast<float>(rng.range(-1, 1));
    // A first-order high-pass on the noise (difference of inputs, leaking 30% per sample), mixed
    // with a 185 Hz tone that dies faster.
    hp = 0.7f * (hp + noise - prev);
    prev = noise;
    t.add(i0 + k, vel * (hp * 0.7f * std::exp(-tt * 18) + 0.4f * std::sin(kTwoPi * 185 * tt) * std::exp(-tt * 30)), 0.1f);
  }
}

void hat(Track& t, double start, float vel, Rng& rng) {
  const size_t i0 = static_cast<size_t>(start * kRate);
  float prev = 0;
  for (size_t k = 0; k < static_cast<size_t>(0.06 * kRate); ++k) {
    const float tt = static_cast<float>(k) / kRate;
    const float noise = static_cast<float>(rng.range(-1, 1));
    // Differencing the noise removes its low frequencies, and the 60 ms burst decays at rate 70.
    t.add(i0 + k, vel * (noise - prev) * 0.5f * std::exp(-tt * 70), -0.3f);
    prev = noise;
  }
}

// A phrase of four bars in eighth notes: (start eighth, length in eighths, degree).
struct MelodyNote {
  // start counts eighths from the phrase start, 0..31, so start / 8 is the bar and start % 8 the
  // eighth within it.
  int start, len, degree;
};

// Draws from rng in a fixed order. Two calls on one generator give two different phrases, and both
// replay identically for the same seed.
std::vector<MelodyNote> composePhrase(const SongSpec& s, Rng& rng) {
  // Each row lists note lengths in eighths and ends at its first zero. Every row sums to 8, one
  // bar.
  static const int rhythms[4][8] = {
      {2, 1, 1, 2, 2, 0, 0, 0}, {1, 1, 2, 1, 1, 2, 0, 0}, {3, 1, 2, 2, 0, 0, 0, 0}, {2, 2, 1, 1, 2, 0, 0, 0}};
  std::vector<MelodyNote> notes;
  int degree = 4 + rng.below(3);
  for (int bar = 0; bar < 4; ++bar) {
    const int chord = s.progression[bar];
    const int* r = rhythms[rng.below(4)];
    int pos = 0;
    for (int j = 0; j < 8 && r[j] && pos < 8; ++j) {
      int len = std::min(r[j], 8 - pos);
      // Example: rhythm {3,1,2,2} in bar 3. The notes at 0 and 3 keep 3 and 1. The note at 4
      // reaches 6, so it is stretched to 4 eighths and ends the bar.
      if (bar == 3 && pos + len >= 6) len = 8 - pos;  // hold the phrase's last note
      // Strong beats land on a chord tone, others step by a small interval.
      if (pos % 4 == 0) {
        const int tones[3] = {chord, chord + 2, chord + 4};
        // Each chord tone is tried in four octaves (-7..+14 degrees), keeping the one nearest the
        // current degree, and a tie keeps the earlier one. Example: chord 5, degree 4 gives tones
        // 5, 7, 9, and 5 wins.
        int best = tones[0] + 7;
        for (int tone : tones)
          for (int o = -7; o <= 14; o += 7)
            if (std::abs(tone + o - degree) < std::abs(best - degree)) best = tone + o;
        degree = best;
      } else {
        // +1 appears twice, so a step up is twice as likely as any other step.
        const int step[5] = {-2, -1, 1, 1, 2};
        degree += step[rng.below(5)];
      }
      degree = std::clamp(degree, 0, 11);
      notes.push_back({bar * 8 + pos, len, degree});
      pos += len;
    }
  }
  return notes;
}

// Renders 32 bars as interleaved stereo floats and reports the channel count through channelsOut.
std::vector<float> renderSong(const SongSpec& s, int& channelsOut) {
  const double beat = 60.0 / s.bpm, bar = 4 * beat, eighth = beat / 2;
  const int bars = 32;
  // Two extra seconds hold the ringing tails and the final fade. At 104 bpm a bar is 2.31 s, so
  // the song is about 75.8 s, or 1.67 million frames.
  const double length = bars * bar + 2.0;
  Track t(static_cast<size_t>(length * kRate));
  Rng rng(s.seed);
  // Drums draw from their own generator, so drum noise never shifts the melody's choices.
  Rng drumRng(s.seed + 1);
  // phraseA must be composed before phraseB from the same generator; swapping the two lines swaps
  // the tunes.
  const std::vector<MelodyNote> phraseA = composePhrase(s, rng);
  const std::vector<MelodyNote> phraseB = composePhrase(s, rng);
  for (int b = 0; b < bars; ++b) {
    const double t0 = b * bar;
    const int chord = s.progression[b % 4];
    const bool intro = b < 4, outro = b >= 28;
    // Outro level: 1.0 at bar 28, then 0.825, 0.65, and 0.475 at bar 31.
    const float fade = outro ? 1.0f - (b - 28) / 4.0f * 0.7f : 1.0f;
    // Drums: kick on 1 and 3 (and a pickup), snare on 2 and 4, hats on eighths.
    for (int e = 0; e < 8; ++e) {
      // Odd eighths are delayed by 8% of an eighth.
      const double at = t0 + e * eighth + ((e % 2) ? eighth * 0.08 : 0);  // a little swing
      // The kick on eighth 7 sounds only in odd bars.
      if (e == 0 || e == 4 || (e == 7 && b % 2 == 1)) kick(t, at, 0.9f * fade);
      // Bars 0 and 1 have no snare.
      if ((e == 2 || e == 6) && !(intro && b < 2)) snare(t, at, 0.5f * fade, drumRng);
      hat(t, at, (e % 2 ? 0.18f : 0.28f) * fade, drumRng);
    }
    // Bass: root on the beat, fifth and octave on the offbeats.
    const int rootNote = scaleNote(s, chord) - 24;
    // Semitones above the bass root, which sits two octaves below the chord root: 7 is the fifth,
    // 12 the octave and 5 the fourth.
    const int pattern[8] = {0, 0, 7, 0, 12, 0, 7, 5};
    for (int e = 0; e < 8; ++e) bassNote(t, t0 + e * eighth, eighth * 0.85, static_cast<float>(rootNote + pattern[e]), 0.32f * fade);
    // Chords held over the bar, an octave below the melody.
    if (!intro) {
      const int notes[3] = {scaleNote(s, chord) - 12, scaleNote(s, chord + 2) - 12, scaleNote(s, chord + 4) - 12};
      padChord(t, t0, bar, notes, 0.22f * fade);
    }
    // Melody: A A' B A over bars 4..27, the outro echoes the first phrase softly.
    const std::vector<MelodyNote>* phrase = nullptr;
    int phraseBar = 0;
    // Bars 4..11 play phrase A twice, 12..19 phrase B twice, and 20..31 phrase A three times.
    // phraseBar picks which bar of the phrase sounds.
    if (b >= 4 && b < 12) { phrase = &phraseA; phraseBar = (b - 4) % 4; }
    else if (b >= 12 && b < 20) { phrase = &phraseB; phraseBar = (b - 12) % 4; }
    else if (b >= 20 && b < 32) { phrase = &phraseA; phraseBar = (b - 20) % 4; }
    if (phrase) {
      for (const MelodyNote& n : *phrase) {
        if (n.start / 8 != phraseBar) continue;
        int degree = n.degree;
        // The second pass of a phrase lifts its last bar by a third.
        if (b >= 8 && b < 12 && phraseBar == 3) degree += 2;
        // The melody sits an octave above the scale note and is shortened to 92% of each length.
        const double at = t0 + (n.start % 8) * eighth;
        const float note = static_cast<float>(scaleNote(s, degree) + 12);
        fmNote(t, at, n.len * eighth * 0.92, note, 0.30f * fade, s.leadBrightness, 0.2f);
        // A quiet echo three sixteenths later on the other side.
        fmNote(t, at + eighth * 1.5, n.len * eighth * 0.8, note, 0.09f * fade, s.leadBrightness * 0.7f, -0.5f);
      }
    }
  }
  // Master: gentle saturation, then scale to a comfortable peak.
  float peak = 1e-6f;
  // tanh(0.9x) bends peaks smoothly below 1 before the peak is measured. peak starts above zero,
  // so a silent mix cannot divide by zero.
  for (size_t i = 0; i < t.left.size(); ++i) {
    t.left[i] = std::tanh(t.left[i] * 0.9f);
    t.right[i] = std::tanh(t.right[i] * 0.9f);
    peak = std::max({peak, std::fabs(t.left[i]), std::fabs(t.right[i])});
  }
  std::vector<float> interleaved(t.left.size() * 2);
  // Normalises so the loudest sample lands at 0.85.
  const float k = 0.85f / peak;
  // tail stays 1 until the last 44100 frames, then falls linearly to 1/44100 at the final frame.
  for (size_t i = 0; i < t.left.size(); ++i) {
    // Fade the last two seconds to silence.
    const float tail = std::min(1.0f, static_cast<float>(t.left.size() - i) / (2.0f * kRate));
    interleaved[2 * i] = t.left[i] * k * tail;
    interleaved[2 * i + 1] = t.right[i] * k * tail;
  }
  channelsOut = 2;
  return interleaved;
}

// Encodes interleaved float frames as one logical Ogg stream, VBR quality 0.25, tagged with the
// title. serial labels the stream.
std::vector<uint8_t> encodeOgg(const std::vector<float>& interleaved, int channels, const char* title, int serial) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  // On rejection only vi has been set up, so it alone is cleared before throwing.
  if (vorbis_encode_init_vbr(&vi, channels, kRate, 0.25f) != 0) {
    vorbis_info_clear(&vi);
    throw std::runtime_error("the Vorbis encoder refuses its settings");
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "TITLE", title);
  vorbis_comment_add_tag(&vc, "ARTIST", "Korvana");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);

  std::vector<uint8_t> out;
  ogg_page og;
  ogg_packet op;
  auto writePage = [&] {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  };
  ogg_packet h1, h2, h3;
  // The three header packets are flushed onto their own pages before any audio.
  vorbis_analysis_headerout(&vd, &vc, &h1, &h2, &h3);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  ogg_stream_packetin(&os, &h3);
  while (ogg_stream_flush(&os, &og)) writePage();

  // Pulls every block the analysis has ready, encodes it and appends each full page. It runs after
  // each write and once after the end marker.
  auto drain = [&] {
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) writePage();
      }
    }
  };
  // The interleaved frames are split, 4096 at a time, into the encoder's per-channel buffers.
  const size_t frames = interleaved.size() / channels;
  for (size_t pos = 0; pos < frames;) {
    const int chunk = static_cast<int>(std::min<size_t>(4096, frames - pos));
    float** buf = vorbis_analysis_buffer(&vd, chunk);
    for (int i = 0; i < chunk; ++i)
      for (int c = 0; c < channels; ++c) buf[c][i] = interleaved[(pos + i) * channels + c];
    vorbis_analysis_wrote(&vd, chunk);
    drain();
    pos += chunk;
  }
  // Writing zero frames marks the end of the stream. The last drain then emits the final packets,
  // and the flush writes the last partial page.
  vorbis_analysis_wrote(&vd, 0);
  drain();
  while (ogg_stream_flush(&os, &og)) writePage();

  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace

void makeMusic(Bundle& out) {
  const SongSpec songs[] = {
      {"music/01_night_shift.ogg", "Night Shift", 7001, 104, 57, true, {0, 5, 2, 6}, 1.0f},
      {"music/02_open_gate.ogg", "Open Gate", 7002, 116, 60, false, {0, 4, 5, 3}, 1.3f},
      {"music/03_long_way_round.ogg", "Long Way Round", 7003, 96, 62, true, {0, 3, 6, 4}, 0.8f},
  };
  // Each song gets its own stream serial: 4201, 4202, 4203.
  int serial = 4201;
  for (const SongSpec& s : songs) {
    int channels = 2;
    const std::vector<float> pcm = renderSong(s, channels);
    out.add(s.file, encodeOgg(pcm, channels, s.title, serial++));
  }
}

}  // namespace content

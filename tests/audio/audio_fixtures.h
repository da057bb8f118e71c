#pragma once
// Small sound files made on the spot: a PCM WAV and Ogg Vorbis songs of a given length.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace audio_fixtures {

// 16-bit mono PCM WAV with a sine of the given frequency.
void writeWav(const std::filesystem::path& file, double seconds, double hz, int rate = 22050);
// Ogg Vorbis song, mono or stereo, a sine of the given frequency.
void writeOgg(const std::filesystem::path& file, double seconds, double hz, int channels = 2, int rate = 22050);

// Reads a 16-bit PCM WAV written by OpenAL Soft's wave backend (any channel count)
// and returns its samples interleaved; empty when the file is missing or malformed.
std::vector<int16_t> readWavSamples(const std::filesystem::path& file, int* channels = nullptr, int* rate = nullptr);

// Largest absolute sample in [begin, end) seconds of the interleaved data.
int peak(const std::vector<int16_t>& samples, int channels, int rate, double begin, double end);

// An OpenAL Soft configuration that renders into a wave file; returns the config path.
std::filesystem::path writeWaveConfig(const std::filesystem::path& dir, const std::filesystem::path& out);

}  // namespace audio_fixtures

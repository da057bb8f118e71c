// CPU time spent decoding and queueing music, per second of sound.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "audio/audio_system.h"
#include "audio/music.h"
#include "audio_fixtures.h"
#include "common/log.h"

namespace fs = std::filesystem;

static void MusicDecodeAndQueue(benchmark::State& state) {
  fs::path dir = fs::temp_directory_path() / ("korvana-bench-audio-" + std::to_string(::getpid()));
  fs::create_directories(dir / "music");
  // 44.1 kHz stereo, as a real song would be.
  audio_fixtures::writeOgg(dir / "music/song.ogg", 10.0, 440, 2, 44100);
  std::ofstream(dir / "null.conf") << "[general]\ndrivers = null\n";
  setenv("ALSOFT_CONF", (dir / "null.conf").c_str(), 1);
  common::Log log;
  audio::AudioSystem audio;
  audio.init(log);
  audio::Playlist list = audio::buildPlaylist(audio, log, {"song.ogg"}, dir.string());
  for (auto _ : state) {
    audio::restartCurrentSong(audio, list);
    // One second of 44.1 kHz stereo 16-bit is 176,400 bytes: about 11 blocks.
    for (int i = 0; i < 11; ++i) {
      audio::updateMusic(audio, list, 1);
      audio::restartCurrentSong(audio, list);  // forces the next step to decode two fresh blocks
    }
  }
  // Each iteration decodes and queues 22 blocks of 16,384 bytes: 2.04 s of 44.1 kHz stereo.
  const double soundSeconds = 22.0 * 16384 / (44100.0 * 4);
  state.SetLabel("time per 2.04 s of sound");
  state.counters["sound_s_per_s"] =
      benchmark::Counter(soundSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  audio.shutdown();
  fs::remove_all(dir);
}
BENCHMARK(MusicDecodeAndQueue)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

BENCHMARK_MAIN();

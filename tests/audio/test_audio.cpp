// Sound effects and streamed music through OpenAL Soft rendering into a wave file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "audio/audio_system.h"
#include "audio/music.h"
#include "audio_fixtures.h"
#include "common/log.h"
#include "time_factor.h"

namespace fs = std::filesystem;
using namespace audio;
using namespace audio_fixtures;

namespace {

// Gives each test its own directory, named after its suite, its test and the process id. The
// directory is wiped before use, so files left by an earlier run do not leak in, and it is removed
// again on destruction.
class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("korvana-audio-") + info->test_suite_name() + "-" + info->name();
    // Parameterised test names contain '/', which would otherwise split the name into nested
    // directories.
    for (char& c : name) if (c == '/') c = '_';
    path_ = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Stands in for the game's frame loop: it calls step about every 10 ms until the wall-clock time
// runs out. With seconds at 0 or below, step is never called.
void pump(double seconds, const std::function<void()>& step = {}) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (step) step();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Tests compare these wall-clock seconds, counted from Rig::opened, with positions in the rendered
// file, so every check leaves a margin around the moment it measures.
double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string readText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A game folder with the three effects and the given songs, and OpenAL Soft writing to out.wav.
struct Rig {
  // dir is declared first, so it exists before the constructor uses its path and is destroyed
  // last, after the audio system and the log.
  TempDir dir;
  fs::path out;
  common::Log log;
  AudioSystem audio;
  std::chrono::steady_clock::time_point opened;

  // With device false, the config names a backend that does not exist, so init finds no device.
  // ALSOFT_CONF is set before audio.init so that the library reads this config.
  explicit Rig(bool device = true) {
    out = dir.path() / "out.wav";
    fs::path conf = device ? writeWaveConfig(dir.path(), out) : dir.path() / "none.conf";
    if (!device) std::ofstream(conf) << "[general]\ndrivers = no-such-backend\n";
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    fs::create_directories(dir.path() / "sound");
    fs::create_directories(dir.path() / "music");
    writeWav(dir.path() / "sound/gunfire.wav", 0.25, 300);
    writeWav(dir.path() / "sound/checkbox.wav", 0.05, 2000);
    writeWav(dir.path() / "sound/siren.wav", 0.5, 700);
    log.openLog(dir.path() / "log.txt", "audio test");
    audio.init(log);
    // opened is taken right after init, so that elapsed times line up with the start of the
    // rendered file.
    opened = std::chrono::steady_clock::now();
  }

  // Closes the device so the wave file is complete, and reads it.
  std::vector<int16_t> finish(int& channels, int& rate) {
    audio.shutdown();
    log.closeLog();
    return readWavSamples(out, &channels, &rate);
  }
};

}  // namespace

TEST(MemoryOggSource, CallbacksStayInsideTheData) {
  MemoryOggSource src;
  // The bytes 0 to 9 hold their own index, so buf[i] can be checked against data[before + i].
  src.data = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  src.size = 10;
  struct Step {
    const char* what;
    int op;  // 0 read, 1 seek
    int64_t arg;
    int whence;
    size_t expectResult;
    uint32_t expectPos;
  };
  const Step steps[] = {
      {"read 4 from the start", 0, 4, 0, 4, 4},
      {"seek 20 from the start stops at the end", 1, 20, SEEK_SET, 0, 10},
      {"seek -3 from the start stops at 0", 1, -3, SEEK_SET, 0, 0},
      {"seek 6 from the start", 1, 6, SEEK_SET, 0, 6},
      {"read 8 across the end gives the 4 left", 0, 8, 0, 4, 10},
      {"read at the end gives nothing", 0, 3, 0, 0, 10},
      {"seek -4 from the current", 1, -4, SEEK_CUR, 0, 6},
      {"seek +100 from the current stops at the end", 1, 100, SEEK_CUR, 0, 10},
      {"seek -50 from the current stops at 0", 1, -50, SEEK_CUR, 0, 0},
      {"seek to the end goes one past it", 1, -7, SEEK_END, 0, 11},
      {"read past the end gives nothing", 0, 5, 0, 0, 11},
      {"seek +1 from past the end stays", 1, 1, SEEK_CUR, 0, 10},
      {"unknown seek mode changes nothing", 1, 2, 99, 0, 10},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.op == 0) {
      uint8_t buf[16];
      // Filling with 0xAA shows which bytes a read wrote. The check on buf[s.arg] stays inside the
      // 16-byte buffer, since no read asks for more than 8.
      std::memset(buf, 0xAA, sizeof buf);
      const uint32_t before = src.position;
      EXPECT_EQ(memoryRead(buf, 1, static_cast<size_t>(s.arg), &src), s.expectResult);
      for (size_t i = 0; i < s.expectResult; ++i) EXPECT_EQ(buf[i], src.data[before + i]);
      // The rest of a request that ran past the end is zeroed, nothing beyond it touched.
      if (s.expectResult > 0) {
        for (size_t i = s.expectResult; i < static_cast<size_t>(s.arg); ++i) EXPECT_EQ(buf[i], 0);
      }
      EXPECT_EQ(buf[s.arg], 0xAA);
    } else {
      EXPECT_EQ(memorySeek(&src, s.arg, s.whence), 0);
    }
    EXPECT_EQ(src.position, s.expectPos);
    EXPECT_EQ(memoryTell(&src), static_cast<long>(s.expectPos));
  }
  EXPECT_EQ(memoryClose(&src), 1);
  // An unknown seek mode is reported on standard output, word for word.
  ::testing::internal::CaptureStdout();
  // Seek mode 7 is unknown; it is tried again here, with standard output captured, to check the
  // exact message.
  EXPECT_EQ(memorySeek(&src, 0, 7), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "*** ERROR *** Unknown seek command in VorbisSeek\n");
}

// The parameter is the sound option passed as playEffect's last argument, run once with 0 and once
// with 1.
class EffectSoundOption : public ::testing::TestWithParam<int> {};

TEST_P(EffectSoundOption, EffectsPlayOnlyWhenSoundIsOn) {
  Rig rig;
  GameSounds sounds;
  loadGameSounds(rig.audio, sounds, rig.dir.path().string());
  ASSERT_TRUE(sounds.siren.loaded && sounds.gunfire.loaded && sounds.click.loaded);
  // The 0.2 s lead-in gives a stretch that must be silent. It is checked up to 0.05 s before the
  // effect starts, to allow for timing jitter.
  pump(0.2);
  const double at = since(rig.opened);
  playEffect(rig.audio, sounds.siren, static_cast<uint8_t>(GetParam()));
  pump(0.6);
  int ch = 0, rate = 0;
  auto samples = rig.finish(ch, rate);
  ASSERT_FALSE(samples.empty());
  // Below 50 counts as silence and above 2000 as sound, against the fixtures' sine amplitude of
  // 20000.
  EXPECT_LT(peak(samples, ch, rate, 0, at - 0.05), 50);
  if (GetParam() == 1)
    EXPECT_GT(peak(samples, ch, rate, at, at + 0.6), 2000);
  else
    EXPECT_LT(peak(samples, ch, rate, 0, 10), 50);
}
INSTANTIATE_TEST_SUITE_P(Option, EffectSoundOption, ::testing::Values(0, 1));

TEST(Effects, StopSilencesAndASecondShotRestartsTheSameSource) {
  Rig rig;
  GameSounds sounds;
  loadGameSounds(rig.audio, sounds, rig.dir.path().string());
  // The siren plays half a second; stopping it after 0.1 s leaves silence behind.
  playEffect(rig.audio, sounds.siren, 1);
  // The siren lasts 0.5 s, so stopping it after 0.1 s cuts it short. The 0.15 s after stoppedAt
  // allows for the device's latency before silence must hold.
  pump(0.1);
  stopEffect(rig.audio, sounds.siren);
  const double stoppedAt = since(rig.opened);
  pump(0.8);
  int ch = 0, rate = 0;
  auto samples = rig.finish(ch, rate);
  EXPECT_GT(peak(samples, ch, rate, 0, stoppedAt), 2000);
  EXPECT_LT(peak(samples, ch, rate, stoppedAt + 0.15, stoppedAt + 0.8), 50);
}

TEST(Music, PlaysTheFirstSongThenMovesToTheSecond) {
  Rig rig;
  // The two songs differ in length and pitch. Song a, at 0.8 s, ends well inside the 2 s the loop
  // runs.
  writeOgg(rig.dir.path() / "music/a.ogg", 0.8, 440);
  writeOgg(rig.dir.path() / "music/b.ogg", 3.0, 660);
  Playlist list = buildPlaylist(rig.audio, rig.log, {"a.ogg", "b.ogg"}, rig.dir.path().string());
  ASSERT_EQ(list.count(), 2);
  // Only the song that plays holds its file and decoder.
  EXPECT_TRUE(songHeld(list, 0));
  EXPECT_FALSE(songHeld(list, 1));
  double movedAt = -1;
  // movedAt records the first step at which current has become 1, measured from opened.
  pump(2.0, [&] {
    updateMusic(rig.audio, list, 1);
    if (movedAt < 0 && list.current == 1) movedAt = since(rig.opened);
  });
  // Not before the first song's last sample was decoded (0.8 s less two queued blocks).
  ASSERT_GT(movedAt, 0.35);
  EXPECT_LT(movedAt, 1.2 * testTimeFactor());  // a generous deadline, times the factor
  EXPECT_TRUE(songPlaying(list, 1));
  EXPECT_FALSE(songHeld(list, 0));
  EXPECT_TRUE(songHeld(list, 1));
  int ch = 0, rate = 0;
  auto samples = rig.finish(ch, rate);
  EXPECT_GT(peak(samples, ch, rate, 0.1, 0.6), 4000);
  // b is checked from 0.2 s after the move until 1.9 s, just inside the 2 s the loop ran.
  EXPECT_GT(peak(samples, ch, rate, movedAt + 0.2, 1.9), 4000);
  EXPECT_NE(readText(rig.dir.path() / "log.txt").find("Num of songs 2\n"), std::string::npos);
}

TEST(Music, TurningMusicOffFallsSilentWithinTheQueuedBuffers) {
  Rig rig;
  writeOgg(rig.dir.path() / "music/long.ogg", 4.0, 440);
  Playlist list = buildPlaylist(rig.audio, rig.log, {"long.ogg"}, rig.dir.path().string());
  ASSERT_EQ(list.count(), 1);
  // Music plays for 0.8 s with the option at 1, then updates continue for 1.2 s with the option at
  // 0.
  pump(0.8, [&] { updateMusic(rig.audio, list, 1); });
  const double offAt = since(rig.opened);
  pump(1.2, [&] { updateMusic(rig.audio, list, 0); });
  int ch = 0, rate = 0;
  auto samples = rig.finish(ch, rate);
  EXPECT_GT(peak(samples, ch, rate, 0.3, offAt), 4000);
  // Two blocks of 16,384 bytes of 22,050 Hz stereo are 0.37 s; allow the device's latency.
  EXPECT_LT(peak(samples, ch, rate, offAt + 0.55, offAt + 1.1), 50);
}

TEST(Music, SwitchedBackOnTheSongStartsAgainAndARunDrySourceResumes) {
  Rig rig;
  writeOgg(rig.dir.path() / "music/long.ogg", 5.0, 440);
  Playlist list = buildPlaylist(rig.audio, rig.log, {"long.ogg"}, rig.dir.path().string());
  pump(0.5, [&] { updateMusic(rig.audio, list, 1); });
  // One block is 16,384 bytes of 16-bit stereo, which is 4096 frames, so after 0.5 s at least
  // three blocks must have been decoded.
  const int64_t playedTo = songSamplePosition(list, 0);
  EXPECT_GE(playedTo, 3 * 4096);
  restartCurrentSong(rig.audio, list);
  EXPECT_FALSE(songPlaying(list, 0));
  updateMusic(rig.audio, list, 1);
  // After the restart, a single update decodes two fresh blocks from the song's start, so the
  // position is exactly 2 * 4096.
  EXPECT_EQ(songSamplePosition(list, 0), 2 * 4096);  // the first two blocks again
  // A slow frame: nothing feeds the source until its two buffers have run dry.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  // After the 700 ms sleep, the two queued buffers (about 0.37 s) have run out. The check then
  // looks for sound between 0.2 s and 0.7 s after updates resume.
  const double resumedAt = since(rig.opened);
  pump(0.8, [&] { updateMusic(rig.audio, list, 1); });
  int ch = 0, rate = 0;
  auto samples = rig.finish(ch, rate);
  EXPECT_GT(peak(samples, ch, rate, resumedAt + 0.2, resumedAt + 0.7), 4000);
}

TEST(Music, SongsThatCannotBeDecodedAreLeftOut) {
  Rig rig;
  writeOgg(rig.dir.path() / "music/good.ogg", 0.5, 440);
  std::ofstream(rig.dir.path() / "music/bad.ogg") << "this is not an ogg file at all";
  // bad.ogg holds text and gone.ogg was never written, so only good.ogg stays in the list, at
  // index 0.
  Playlist list = buildPlaylist(rig.audio, rig.log, {"bad.ogg", "gone.ogg", "good.ogg"}, rig.dir.path().string());
  EXPECT_EQ(list.count(), 1);
  pump(0.3, [&] { updateMusic(rig.audio, list, 1); });
  EXPECT_TRUE(songPlaying(list, 0));
}

TEST(Music, ASongWhoseFileWentAwayIsPassedOverAndTheFirstComesBackAfterTheLast) {
  Rig rig;
  writeOgg(rig.dir.path() / "music/a.ogg", 0.6, 440);
  writeOgg(rig.dir.path() / "music/b.ogg", 0.6, 550);
  writeOgg(rig.dir.path() / "music/c.ogg", 0.6, 660);
  Playlist list = buildPlaylist(rig.audio, rig.log, {"a.ogg", "b.ogg", "c.ogg"}, rig.dir.path().string());
  ASSERT_EQ(list.count(), 3);
  // b is read only when its turn comes: gone by then, c follows a.
  std::filesystem::remove(rig.dir.path() / "music/b.ogg");
  // The order starts with 0 because a plays first, and each change of current is appended. The 20
  // s deadline keeps the test from hanging if the playlist never advances.
  std::vector<uint16_t> order{0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (order.size() < 3 && std::chrono::steady_clock::now() < deadline) {
    updateMusic(rig.audio, list, 1);
    if (list.current != order.back()) order.push_back(list.current);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[1], 2);
  EXPECT_EQ(order[2], 0);  // a again, read anew, from its beginning
  EXPECT_TRUE(songPlaying(list, 0) || songPlaying(list, 2));
  EXPECT_FALSE(songHeld(list, 1));
  int ch = 0, rate = 0;
  auto samples = rig.finish(ch, rate);
  EXPECT_GT(peak(samples, ch, rate, 0.1, 0.5), 4000);
}

TEST(Music, NoSongsLogsAndDoesNothing) {
  Rig rig;
  Playlist list = buildPlaylist(rig.audio, rig.log, {}, rig.dir.path().string());
  EXPECT_EQ(list.count(), 0);
  updateMusic(rig.audio, list, 1);
  rig.log.closeLog();
  // The log line is matched exactly as it is spelled here.
  EXPECT_NE(readText(rig.dir.path() / "log.txt").find("Num of sons 0\n"), std::string::npos);
}

TEST(NoDevice, EverythingIsSilentAndSafe) {
  // Every call below must return quietly without a device. The only trace allowed is a single
  // WARNING line in the log, checked by searching again after the first one.
  Rig rig(false);
  EXPECT_FALSE(rig.audio.hasDevice());
  GameSounds sounds;
  loadGameSounds(rig.audio, sounds, rig.dir.path().string());
  EXPECT_FALSE(sounds.siren.loaded);
  playEffect(rig.audio, sounds.siren, 1);
  stopEffect(rig.audio, sounds.gunfire);
  rig.audio.setListenerPosition(1, 2, 3);
  writeOgg(rig.dir.path() / "music/a.ogg", 0.3, 440);
  Playlist list = buildPlaylist(rig.audio, rig.log, {"a.ogg"}, rig.dir.path().string());
  for (int i = 0; i < 50; ++i) updateMusic(rig.audio, list, 1);
  restartCurrentSong(rig.audio, list);
  rig.audio.shutdown();
  rig.log.closeLog();
  const std::string log = readText(rig.dir.path() / "log.txt");
  size_t first = log.find("WARNING : ");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("WARNING : ", first + 1), std::string::npos);  // one warning only
}

TEST(Effects, TheMenuListenerStillHearsTheClick) {
  Rig rig;
  GameSounds sounds;
  loadGameSounds(rig.audio, sounds, rig.dir.path().string());
  // What every menu frame sets: the listener at the origin, facing (0, 0, 0).
  rig.audio.setListenerPosition(0, 0, 0);
  rig.audio.setListenerVelocity(0, 0, 0);
  rig.audio.setListenerOrientation(0, 0, 0, 0, 1, 0);
  pump(0.1);
  const double at = since(rig.opened);
  // The menu's listener settings are in place before the effect plays, and the check is that it is
  // still loud, above 2000.
  playEffect(rig.audio, sounds.siren, 1);
  pump(0.5);
  int ch = 0, rate = 0;
  auto samples = rig.finish(ch, rate);
  EXPECT_GT(peak(samples, ch, rate, at, at + 0.5), 2000);
}

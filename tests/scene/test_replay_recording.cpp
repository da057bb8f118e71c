// The game records its runs: campaign level 1 started from the new game screen's action,
// won through the game's own frame with clicks as mouse releases on screen, each level's
// card dismissed, level 1's results panel left with Next, level 2 entered and its run
// ended from the pause menu. Each run's replay lies in the replays folder, plays
// back through the step to the recorded result, and the two make the campaign game's
// upload: level 1 from score 0, level 2 from where level 1 ended.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/safe_file.h"
#include "editor/map_io.h"
#include "editor/text_map.h"
#include "gameplay/headless.h"
#include "gameplay/level_flow.h"
#include "gameplay/replay.h"
#include "levelfiles/catalogue.h"
#include "levelfiles/dpack.h"
#include "platform/platform.h"
#include "scene_fixtures.h"
#include "shell/app.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/play.h"
#include "shell/replays.h"
#include "shell/resources.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320, kHeight = 240;
constexpr uint32_t kStartMs = 10000;
constexpr int kFps = 70;

// The fixture map as the editor saves it.
std::vector<uint8_t> forkMapFile(const fs::path& dir) {
  std::ifstream in(KORVANA_SCENE_FIXTURES "/fork.txt");
  std::stringstream text;
  text << in.rdbuf();
  editor::EditorGrid grid;
  editor::MapSettings settings;
  std::string error;
  EXPECT_TRUE(editor::parseTextMap(text.str(), grid, settings, error)) << error;
  EXPECT_TRUE(editor::saveMap((dir / "fork.lvx").string(), grid, settings, &error)) << error;
  return common::readWholeFile(dir / "fork.lvx", 1 << 20).value_or(std::vector<uint8_t>{});
}

gameplay::Replay readReplay(const fs::path& path) {
  gameplay::Replay r;
  std::string error;
  EXPECT_TRUE(gameplay::readReplayFile(path.string(), r, error)) << path << ": " << error;
  return r;
}

// A key pressed through the window procedure.
void pressKey(shell::Game& game, int key) {
  platform::Message m;
  m.kind = platform::Message::Kind::KeyDown;
  m.key = key;
  shell::windowProcedure(game, m);
}

// The card before a level goes with a key, as a player dismisses it.
void dismissCard(shell::Game& game) {
  ASSERT_EQ(game.overlays.shown, shell::PlayOverlay::Card);
  pressKey(game, platform::vk::Space);
  ASSERT_EQ(game.overlays.shown, shell::PlayOverlay::None);
}

// ESC, End run, the question answered yes, then ESC on the name entry: the run is over
// for good and its open level's replay is written.
void endRunFromThePauseMenu(shell::Game& game) {
  pressKey(game, platform::vk::Escape);
  ASSERT_EQ(game.overlays.shown, shell::PlayOverlay::Pause);
  for (int i = 0; i < 3; ++i) pressKey(game, platform::vk::Down);  // Resume, Restart, Options, End run
  pressKey(game, platform::vk::Return);
  ASSERT_EQ(game.overlays.shown, shell::PlayOverlay::ConfirmEnd);
  pressKey(game, platform::vk::Left);  // from "Keep playing" to "End run"
  pressKey(game, platform::vk::Return);
  ASSERT_EQ(game.screenState, shell::kNameEntryScreen);
  pressKey(game, platform::vk::Escape);
  ASSERT_EQ(game.screenState, shell::kMainMenu);
}

TEST(ReplayRecording, TheGameRecordsEachRunAndItsCampaignGame) {
  platform::setMessageBoxesShown(false);
  scene_test::TempDir dir;
  // A campaign of two small levels (few walls to draw) in the temporary folder, where the
  // progress and the replays go too. The clicks win the fork for the first blue convict.
  const std::vector<uint8_t> fork = forkMapFile(dir.path);
  fs::create_directories(dir.path / "levels");
  ASSERT_TRUE(levelfiles::writePack(dir.path / levelfiles::kCampaignArchive,
                                    {{"fork", "level1", fork}, {"fork", "level2", fork}}));
  struct Click {
    int frame, x, y;
  };
  const std::vector<Click> clicks{{600, 12, 12}, {668, 12, 12}};

  ASSERT_EQ(chdir(KORVANA_TEST_GAME_DIR), 0);
  shell::Game game;
  ASSERT_TRUE(scene_test::openGameWindow(game, "replay recording", kWidth, kHeight));
  game.catalogue.root = dir.path;
  levelfiles::countCampaignLevels(game.catalogue);
  ASSERT_GE(game.catalogue.campaignCount, 2);
  game.replays.folder = dir.path / "replays";

  // What the new game screen's Play does with "level1" at normal difficulty.
  game.world.difficulty = 2;
  shell::startCampaignRun(game);
  shell::startPlay(game, gameplay::campaignPlay(game.world, "level1", kStartMs), kStartMs);
  ASSERT_EQ(game.screenState, shell::kPlaying);
  dismissCard(game);

  size_t nextClick = 0;
  int levelTwoFrames = 0;
  bool resultsShown = false;
  for (int frame = 0; frame < 3000 && levelTwoFrames < 100; ++frame) {
    for (; nextClick < clicks.size() && clicks[nextClick].frame == frame; ++nextClick)
      ASSERT_TRUE(scene_test::clickArrowOnScreen(game, clicks[nextClick].x, clicks[nextClick].y, kHeight));
    if (game.overlays.shown == shell::PlayOverlay::Results) {
      // Level 1 won: the panel holds level 2 until Next (Enter); its card goes with a key.
      resultsShown = true;
      EXPECT_TRUE(game.overlays.results.won);
      pressKey(game, platform::vk::Return);
      ASSERT_EQ(game.world.campaignLevel, 2);
      dismissCard(game);
    }
    if (game.world.campaignLevel == 2) ++levelTwoFrames;
    gameplay::FrameInput clock;
    gameplay::fixedRateClock(kStartMs, kFps, frame, clock);
    shell::playFrame(game, clock.nowMs, clock.timeScale);
  }
  ASSERT_EQ(levelTwoFrames, 100) << "level 1 was not won";
  EXPECT_TRUE(resultsShown);
  const int32_t scoreAtEscape = game.world.score;
  endRunFromThePauseMenu(game);
  game.window.destroy();

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(game.replays.folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].filename().string().rfind("level1_", 0), 0u) << files[0];
  EXPECT_EQ(files[1].filename().string().rfind("level2_", 0), 0u) << files[1];

  const gameplay::Replay one = readReplay(files[0]), two = readReplay(files[1]);
  EXPECT_EQ(one.start.campaignLevel, 1);
  EXPECT_EQ(one.start.score, 0);
  EXPECT_EQ(one.start.difficulty, 2);
  EXPECT_EQ(one.start.mapFile, fork);
  EXPECT_EQ(one.start.startMs, kStartMs);
  EXPECT_EQ(one.start.levelName, "Level 1");
  EXPECT_EQ(one.result.end, gameplay::ReplayEnd::Won);
  ASSERT_EQ(one.clicks.size(), clicks.size());
  EXPECT_EQ(one.clicks[1].frame, 668u);
  EXPECT_EQ(two.start.campaignLevel, 2);
  EXPECT_EQ(two.start.score, one.result.score);
  EXPECT_EQ(two.result.end, gameplay::ReplayEnd::Left);
  EXPECT_EQ(two.result.score, scoreAtEscape);
  EXPECT_EQ(two.frames(), 100u);
  for (const gameplay::Replay* r : {&one, &two}) {
    gameplay::World w;
    const gameplay::ReplayVerdict v = gameplay::playReplay(*r, w);
    EXPECT_TRUE(v.reproduced) << r->start.levelName << " diverges at frame " << v.frame << ": " << v.reason;
  }
  // The campaign game's upload holds exactly these two files.
  const std::vector<uint8_t> bundle = shell::campaignRunBundle(game);
  std::vector<std::span<const uint8_t>> inBundle;
  std::string error;
  ASSERT_TRUE(gameplay::decodeReplayBundle(bundle, gameplay::kMaxBundleReplays, inBundle, error)) << error;
  ASSERT_EQ(inBundle.size(), 2u);
  for (size_t i = 0; i < 2; ++i)
    EXPECT_EQ(std::vector<uint8_t>(inBundle[i].begin(), inBundle[i].end()),
              *common::readWholeFile(files[i], gameplay::kMaxReplayFileBytes));
}

// The letter keys of play, pressed and let go through the window procedure.
void letterKey(shell::Game& game, char letter, platform::Message::Kind kind = platform::Message::Kind::KeyDown) {
  platform::Message m;
  m.kind = kind;
  m.key = platform::vk::LetterA + (letter - 'A');
  shell::windowProcedure(game, m);
}

// A run (its card dismissed) paused, fast-forwarded, clicked and restarted with R (the
// new card dismissed too), then the new run paused and ended from the pause menu: two replays, the first kept as left, each played back by korvana-sim to
// what the game saw, with a clock that never jumps over the pauses.
TEST(ReplayRecording, PausedFastAndRestartedRunsReplayThroughTheSimulator) {
  platform::setMessageBoxesShown(false);
  scene_test::TempDir dir;
  const std::vector<uint8_t> fork = forkMapFile(dir.path);
  fs::create_directories(dir.path / "levels");
  ASSERT_TRUE(levelfiles::writePack(dir.path / levelfiles::kCampaignArchive, {{"fork", "level1", fork}}));

  ASSERT_EQ(chdir(KORVANA_TEST_GAME_DIR), 0);
  shell::Game game;
  ASSERT_TRUE(scene_test::openGameWindow(game, "replay of pause and restart", kWidth, kHeight));
  game.catalogue.root = dir.path;
  levelfiles::countCampaignLevels(game.catalogue);
  game.replays.folder = dir.path / "replays";
  game.world.difficulty = 2;
  shell::startCampaignRun(game);
  shell::startPlay(game, gameplay::campaignPlay(game.world, "level1", kStartMs), kStartMs);
  ASSERT_EQ(game.screenState, shell::kPlaying);
  dismissCard(game);

  // Frame by frame at 70 a second: P at 200 and 260, F held from 300 to 360, a click on
  // the arrow at 400, R at 800 once convicts have been scored; in the new run P at 850
  // and 870, ESC after 1000.
  size_t firstRunSteps = 0;
  gameplay::World atRestart;
  for (int frame = 0; frame < 1000; ++frame) {
    if (frame == 200 || frame == 260 || frame == 850 || frame == 870) letterKey(game, 'P');
    if (frame == 300) letterKey(game, 'F');
    if (frame == 360) letterKey(game, 'F', platform::Message::Kind::KeyUp);
    if (frame == 400) {
      ASSERT_TRUE(scene_test::clickArrowOnScreen(game, 12, 12, kHeight));
    }
    if (frame == 800) {
      atRestart = game.world;
      letterKey(game, 'R');
      dismissCard(game);
    }
    gameplay::FrameInput clock;
    gameplay::fixedRateClock(kStartMs, kFps, frame, clock);
    shell::playFrame(game, clock.nowMs, clock.timeScale);
    if (frame < 800) firstRunSteps += game.frameSteps.size();
    const size_t expectedSteps = (frame >= 200 && frame < 260) || (frame >= 850 && frame < 870) ? 0
                                 : frame >= 300 && frame < 360                                   ? 3
                                                                                                 : 1;
    ASSERT_EQ(game.frameSteps.size(), expectedSteps) << "frame " << frame;
  }
  EXPECT_EQ(firstRunSteps, 800u - 60u + 2u * 60u);
  ASSERT_GT(atRestart.escapedCount + atRestart.deadCount, 0) << "nobody was scored before the restart";
  endRunFromThePauseMenu(game);
  game.window.destroy();

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(game.replays.folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return fs::last_write_time(a) < fs::last_write_time(b) || (fs::last_write_time(a) == fs::last_write_time(b) && a < b);
  });
  ASSERT_EQ(files.size(), 2u);
  const gameplay::Replay first = readReplay(files[0]), second = readReplay(files[1]);
  EXPECT_EQ(first.result.end, gameplay::ReplayEnd::Left);
  EXPECT_EQ(first.frames(), firstRunSteps);
  EXPECT_EQ(first.result.score, atRestart.score);
  EXPECT_EQ(first.result.escaped, atRestart.escapedCount);
  EXPECT_EQ(first.clicks.size(), 1u);
  EXPECT_EQ(second.result.end, gameplay::ReplayEnd::Left);
  EXPECT_EQ(second.start.campaignLevel, 1);
  EXPECT_EQ(second.start.score, first.start.score);
  EXPECT_EQ(second.frames(), 200u - 20u);
  EXPECT_EQ(second.result.escaped, 0);
  // The new run's first step comes one frame after the abandoned run's last.
  ASSERT_GT(second.frames(), 0u);
  EXPECT_GT(second.clock[0], first.clock.back());
  EXPECT_LE(second.clock[0] - first.clock.back(), 15u);
  for (const gameplay::Replay* r : {&first, &second}) {
    // Paused time is not in the clock: no step is more than one frame after the last.
    for (size_t i = 1; i < r->frames(); ++i) {
      ASSERT_GT(r->clock[i], r->clock[i - 1]) << i;
      ASSERT_LE(r->clock[i] - r->clock[i - 1], 15u) << i;
    }
  }
  for (const fs::path& file : files) {
    const std::string out = scene_test::runCommand(std::string(KORVANA_SIM_PATH) + " --replay " + file.string() +
                                                   " >/dev/null 2>&1 && echo reproduced");
    EXPECT_EQ(out, "reproduced\n") << file;
  }
}

TEST(ReplayRecording, FileNamesNeverCollideAndTheOldestGo) {
  scene_test::TempDir dir;
  gameplay::Replay custom;
  custom.start.customMode = 1;
  custom.start.levelName = "my map/../x";
  gameplay::Replay campaign;
  campaign.start.campaignLevel = 7;
  std::tm when{};
  when.tm_year = 2024 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 9;
  when.tm_hour = 8;
  when.tm_min = 5;
  when.tm_sec = 3;
  EXPECT_EQ(shell::replayFileName(campaign, when, 1), "level7_20240309-080503.kvr");
  EXPECT_EQ(shell::replayFileName(campaign, when, 3), "level7_20240309-080503_3.kvr");
  EXPECT_EQ(shell::replayFileName(custom, when, 1), "my_map_.._x_20240309-080503.kvr");

  // Runs ending in the same second get names of their own.
  const std::vector<uint8_t> bytes{1, 2, 3};
  const std::time_t now = std::time(nullptr);
  std::vector<fs::path> written;
  for (int i = 0; i < 5; ++i) {
    written.push_back(shell::writeReplay(dir.path, campaign, bytes, now));
    ASSERT_FALSE(written.back().empty());
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(std::unique(written.begin(), written.end()), written.end());

  // Beyond the limit the oldest go; other files stay.
  std::ofstream(dir.path / "notes.txt") << "mine";
  const auto base = fs::file_time_type::clock::now();
  std::vector<fs::path> aged;
  for (int i = 0; i < 8; ++i) {
    const fs::path p = dir.path / ("old" + std::to_string(i) + ".kvr");
    std::ofstream(p) << i;
    fs::last_write_time(p, base - std::chrono::hours(100 - i));
    aged.push_back(p);
  }
  shell::pruneReplays(dir.path, 10);  // 13 replays: the 3 oldest go
  for (int i = 0; i < 8; ++i) EXPECT_EQ(fs::exists(aged[i]), i >= 3) << aged[i];
  for (const fs::path& p : written) EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::exists(dir.path / "notes.txt"));
}

}  // namespace

// The game and the simulator run one step: a level played through the game's own frame
// function (real GL, clicks as mouse releases at screen points) and through korvana-sim
// with the same clock and the cells those points picked give the same events, line for
// line.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/map_io.h"
#include "editor/text_map.h"
#include "gameplay/headless.h"
#include "levelfiles/map_file.h"
#include "platform/platform.h"
#include "scene_fixtures.h"
#include "shell/app.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/play.h"
#include "shell/resources.h"

namespace {

// A small window: the frames are the same, only cheaper to fill.
constexpr int kWidth = 320, kHeight = 240;
constexpr uint32_t kStartMs = 10000;
constexpr int kFps = 70;

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The simulator's event lines, without its closing result line.
std::vector<std::string> eventLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("result ", 0) != 0) lines.push_back(line);
  return lines;
}

TEST(GameVersusSimulator, SameClockAndClicksGiveTheSameEvents) {
  platform::setMessageBoxesShown(false);
  scene_test::TempDir dir;
  // The fixture map, saved as the editor saves it; both runs load this file.
  editor::EditorGrid grid;
  editor::MapSettings settings;
  std::string error;
  ASSERT_TRUE(editor::parseTextMap(readText(KORVANA_SCENE_FIXTURES "/fork.txt"), grid, settings, error)) << error;
  const std::string mapPath = (dir.path / "fork.lvx").string();
  ASSERT_TRUE(editor::saveMap(mapPath, grid, settings, &error)) << error;

  ASSERT_EQ(chdir(KORVANA_TEST_GAME_DIR), 0);
  shell::Game game;
  ASSERT_TRUE(scene_test::openGameWindow(game, "game versus simulator", kWidth, kHeight));
  game.options.particles = 1;

  // The level starts as korvana-sim starts a map: campaign level 1 at clock 10000, normal.
  gameplay::World& world = game.world;
  ASSERT_TRUE(levelfiles::loadLevelMap(mapPath, world.map));
  gameplay::HeadlessStart start;
  start.startMs = kStartMs;
  start.runningFrames = world.runningFrames;
  start.dyingFrames = world.dyingFrames;
  gameplay::Events startEvents;
  gameplay::startHeadlessLevel(world, start, startEvents);
  game.screenState = shell::kPlaying;

  // The first blue convict is let go to the red car; the arrow is turned for the next
  // blue one and back for the last red one.
  struct Click {
    int frame, cellX, cellY;
  };
  const std::vector<Click> clicks{{600, 12, 12}, {668, 12, 12}};
  size_t nextClick = 0;
  std::vector<std::string> gameLines;
  std::string clicksFile;
  bool won = false;
  for (int frame = 0; frame < 3000 && !won; ++frame) {
    if (nextClick < clicks.size() && clicks[nextClick].frame == frame) {
      // A real release of the left button where the arrow shows on screen.
      const Click& c = clicks[nextClick++];
      ASSERT_TRUE(scene_test::clickArrowOnScreen(game, c.cellX, c.cellY, kHeight));
    }
    gameplay::FrameInput clock;
    gameplay::fixedRateClock(kStartMs, kFps, frame, clock);
    const gameplay::FrameResult& result = shell::playFrame(game, clock.nowMs, clock.timeScale);
    for (const gameplay::Event& e : result.events) {
      if (e.type == gameplay::EventType::ArrowTurned)
        clicksFile += std::to_string(frame) + " " + std::to_string(e.cellX) + " " + std::to_string(e.cellY) +
                      (e.forward ? " left\n" : " right\n");
      const std::string line = gameplay::describeEvent(frame, e);
      if (!line.empty()) gameLines.push_back(line);
      won = won || e.type == gameplay::EventType::LevelWon;
    }
  }
  game.window.destroy();
  ASSERT_TRUE(won) << "the game did not win the level";
  ASSERT_EQ(clicksFile, "600 12 12 left\n668 12 12 left\n") << "the clicks did not pick the arrow";

  const std::string clicksPath = (dir.path / "fork.clicks").string();
  std::ofstream(clicksPath) << clicksFile;
  const std::string simOutput = scene_test::runCommand(std::string(KORVANA_SIM_PATH) + " " + mapPath + " --dying-frames " +
                                           std::to_string(start.dyingFrames) + " --clicks " + clicksPath);
  EXPECT_EQ(gameLines, eventLines(simOutput)) << simOutput;
  // What the run must hold to say anything: a shot, a death after the fade, escapes, a win.
  for (const char* word : {" shot ", " death ", " escape ", " won "})
    EXPECT_NE(simOutput.find(word), std::string::npos) << word;
}

}  // namespace

// The game's overview pose shows a map the same way round as the editor: where each car
// of a map is drawn on the game's screen in the overview (found as the pixels that change
// when that car alone is taken away) lies, relative to the other cars, as the car's cell
// lies on the editor's grid: left stays left, the top stays the top, at one scale.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor/editor_grid.h"
#include "editor/map_io.h"
#include "editor/text_map.h"
#include "gameplay/headless.h"
#include "levelfiles/map_file.h"
#include "platform/platform.h"
#include "render/scene.h"
#include "scene_fixtures.h"
#include "shell/game.h"
#include "shell/play.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

struct Car {
  char letter;
  int x, y;
};
// A blue car at the left end of a cross of lanes, a red one at the right end and a yellow
// one at the top: far apart both ways.
constexpr Car kCars[] = {{'B', 5, 12}, {'R', 19, 12}, {'Y', 12, 3}};

std::string mapText(int without) {
  std::vector<std::string> rows(25, std::string(25, '#'));
  for (int x = 6; x <= 18; ++x) rows[12][x] = '.';
  for (int y = 4; y <= 22; ++y) rows[y][12] = '.';
  rows[12][12] = '0';
  for (int i = 0; i < 3; ++i)
    if (i != without) rows[kCars[i].y][kCars[i].x] = kCars[i].letter;
  for (int x = 8; x <= 16; ++x) rows[23][x] = rows[24][x] = 'J';
  rows[23][12] = '.';
  std::string text = "convicts 1\nspeed 4000\n";
  for (const std::string& r : rows) text += r + "\n";
  return text;
}

struct Picture {
  std::vector<uint8_t> rgb;  // rows bottom first, as GL reads them
};

class OverviewOrientation : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::setMessageBoxesShown(false);
    ASSERT_EQ(chdir(KORVANA_TEST_GAME_DIR), 0) << "no game folder " << KORVANA_TEST_GAME_DIR;
    game_ = new shell::Game;
    ASSERT_TRUE(scene_test::openGameWindow(*game_, "overview orientation test", kWidth, kHeight))
        << "no window, or the game folder lacks pictures";
  }
  static void TearDownTestSuite() {
    game_->window.destroy();
    delete game_;
    game_ = nullptr;
  }

  // The 3D scene of the map in the overview pose, as the playing frame draws it, read
  // back before any HUD goes over it.
  static Picture draw(const std::string& text) {
    editor::EditorGrid grid;
    editor::MapSettings settings;
    std::string error;
    EXPECT_TRUE(editor::parseTextMap(text, grid, settings, error)) << error;
    gameplay::World& world = game_->world;
    std::vector<uint8_t> packed;
    EXPECT_EQ(levelfiles::deflateMemory(editor::mapContent(grid, settings), packed, 9), 0);
    EXPECT_TRUE(levelfiles::loadLevelMapFromMemory(packed, world.map));
    gameplay::HeadlessStart start;
    start.runningFrames = world.runningFrames;
    start.dyingFrames = world.dyingFrames;
    gameplay::Events events;
    gameplay::startHeadlessLevel(world, start, events);
    world.camera = gameplay::OrbitCamera{};
    world.camera.overview = true;
    render::drawPlayingScene(game_->scene, world, game_->textures, false, 70.0, nullptr);
    Picture p{std::vector<uint8_t>(size_t(kWidth) * kHeight * 3)};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, p.rgb.data());
    game_->window.swapBuffers();
    return p;
  }

  static shell::Game* game_;
};
shell::Game* OverviewOrientation::game_ = nullptr;

// Centre of the pixels that differ between two pictures, in screen pixels from the top
// left; false when (almost) none differ.
bool differenceCentre(const Picture& a, const Picture& b, double& cx, double& cy) {
  double sx = 0, sy = 0;
  long n = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const size_t i = (size_t(y) * kWidth + x) * 3;
      int worst = 0;
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])));
      if (worst <= 40) continue;
      sx += x;
      sy += kHeight - 1 - y;
      ++n;
    }
  if (n < 20) return false;
  cx = sx / n;
  cy = sy / n;
  return true;
}

TEST_F(OverviewOrientation, CarsLieAsOnTheEditorsGrid) {
  const Picture all = draw(mapText(-1));
  double gameX[3], gameY[3], editorX[3], editorY[3];
  for (int i = 0; i < 3; ++i) {
    const Picture without = draw(mapText(i));
    ASSERT_TRUE(differenceCentre(all, without, gameX[i], gameY[i]))
        << "the " << kCars[i].letter << " car does not show in the overview";
    // Where the editor draws the car's cell: the middle of its picture.
    editorX[i] = editor::kGridOrigin + editor::kCellPixels * kCars[i].x + editor::kCellPixels / 2.0;
    editorY[i] = editor::kGridOrigin + editor::kCellPixels * kCars[i].y + editor::kCellPixels / 2.0;
  }
  // One scale from the editor's pixels to the game's, the same across and down: no turn,
  // no mirror.
  const double scale = (gameX[1] - gameX[0]) / (editorX[1] - editorX[0]);
  EXPECT_GT(scale, 0) << "the blue car is not left of the red one in the game";
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      if (i == j) continue;
      const double ex = editorX[j] - editorX[i], ey = editorY[j] - editorY[i];
      const double gx = gameX[j] - gameX[i], gy = gameY[j] - gameY[i];
      // Cars stand a little off their cells' centres: a few per cent of the spread.
      const double slack = 0.12 * 14 * editor::kCellPixels * scale;
      EXPECT_NEAR(gx, ex * scale, slack) << kCars[i].letter << " to " << kCars[j].letter << " across";
      EXPECT_NEAR(gy, ey * scale, slack) << kCars[i].letter << " to " << kCars[j].letter << " down";
    }
}

}  // namespace

// The playing scene while the camera moves and when it stops, drawn with the game's own
// GL: on a software rasteriser a moving frame is drawn small and stretched, and looks
// like the full frame of its pose (the same picture, only softer); once the camera
// stands still the frame is again the sharp one, as the plain drawing makes it. On any
// other driver the small image is never made.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/map_io.h"
#include "editor/text_map.h"
#include "gameplay/headless.h"
#include "levelfiles/map_file.h"
#include "platform/platform.h"
#include "render/mesh.h"
#include "render/scene.h"
#include "plain_drawing.h"
#include "scene_fixtures.h"
#include "shell/game.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
// As the reference test: a pixel differs when a channel is off by more than 5%, and at
// most 0.05% of a still frame's pixels may.
constexpr int kChannelTolerance = 12;
constexpr double kDifferingShare = 0.0005;

struct Picture {
  std::vector<uint8_t> rgb;  // rows bottom first
};

long differingPixels(const Picture& a, const Picture& b) {
  long n = 0;
  for (std::size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])));
    n += worst > kChannelTolerance;
  }
  return n;
}

// The mean difference of the pictures' channels, each picture first averaged over blocks
// of 8 x 8 pixels: what a softer copy of the same picture keeps.
double blockDifference(const Picture& a, const Picture& b) {
  constexpr int kBlock = 8;
  double total = 0;
  long blocks = 0;
  for (int by = 0; by + kBlock <= kHeight; by += kBlock)
    for (int bx = 0; bx + kBlock <= kWidth; bx += kBlock) {
      for (int c = 0; c < 3; ++c) {
        long sa = 0, sb = 0;
        for (int y = by; y < by + kBlock; ++y)
          for (int x = bx; x < bx + kBlock; ++x) {
            const std::size_t i = (std::size_t(y) * kWidth + x) * 3 + c;
            sa += a.rgb[i], sb += b.rgb[i];
          }
        total += std::abs(double(sa - sb)) / (kBlock * kBlock);
      }
      ++blocks;
    }
  return total / double(blocks * 3);
}

class MovingFrame : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::setMessageBoxesShown(false);
    ASSERT_EQ(chdir(KORVANA_TEST_GAME_DIR), 0) << "no game folder " << KORVANA_TEST_GAME_DIR;
    game_ = new shell::Game;
    ASSERT_TRUE(scene_test::openGameWindow(*game_, "moving frame test", kWidth, kHeight))
        << "no window, or the game folder lacks pictures";
  }
  static void TearDownTestSuite() {
    game_->window.destroy();
    delete game_;
    game_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(game_, nullptr);
    gameplay::World& world = game_->world;
    std::string error;
    ASSERT_TRUE(scene_test::loadFixtureMap("great_escape.txt", world.map, error)) << error;
    gameplay::HeadlessStart start;
    start.runningFrames = world.runningFrames;
    start.dyingFrames = world.dyingFrames;
    gameplay::Events events;
    gameplay::startHeadlessLevel(world, start, events);
  }

  // The 3D part of a playing frame at the camera, read back before the swap.
  static Picture frame(const render::Camera& camera) {
    game_->world.camera = camera;
    render::drawPlayingScene(game_->scene, game_->world, game_->textures, false, 70.0, nullptr);
    Picture p{std::vector<uint8_t>(std::size_t(kWidth) * kHeight * 3)};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, p.rgb.data());
    game_->window.swapBuffers();
    return p;
  }
  // Frames at a camera that stands still until its picture is sharp; the last one.
  static Picture stopped(const render::Camera& camera) {
    Picture p = frame(camera);
    for (int i = 0; i < 400 && !game_->scene.levelImage.sharp(); ++i) p = frame(camera);
    EXPECT_TRUE(game_->scene.levelImage.sharp()) << "the still picture never became sharp";
    return p;
  }

  static shell::Game* game_;
};
shell::Game* MovingFrame::game_ = nullptr;

TEST_F(MovingFrame, MovingFramesAreSofterCopiesAndTheStopIsSharpAgain) {
  const bool software = render::softwareRasteriser();
  // Poses of an orbit, a tilt and the overview: the camera arrives from the one before.
  const render::Camera from{30, 40.0f, 5.0f};
  render::Camera overview;
  overview.overview = true;
  for (const render::Camera to : {render::Camera{30, 42.0f, 5.0f}, render::Camera{20, 150.0f, 10.0f}, overview}) {
    SCOPED_TRACE(to.overview ? "the overview" : "distance " + std::to_string(to.distance) + ", turn " +
                                                    std::to_string(to.angle));
    std::optional<Picture> plain;
    {
      scene_test::PlainDrawing drawnPlainly(*game_);
      plain = frame(to);
    }
    stopped(from);
    const Picture moving = frame(to);
    if (software) {
      EXPECT_EQ(game_->scene.movingFrame.width(), kWidth / 2);
      EXPECT_EQ(game_->scene.movingFrame.height(), kHeight / 2);
      // The small picture stretched: many pixels differ, the picture is the same one.
      EXPECT_GT(differingPixels(moving, *plain), long(kWidth * kHeight * kDifferingShare));
      EXPECT_LT(blockDifference(moving, *plain), 6.0);
    } else {
      EXPECT_EQ(game_->scene.movingFrame.width(), 0) << "a graphics card draws the moving frame in full";
    }
    // The camera stops: the frame is the one drawn in full at this pose.
    const Picture still = stopped(to);
    EXPECT_LE(differingPixels(still, *plain), long(kWidth * kHeight * kDifferingShare));
  }
}

}  // namespace

// A level of the built game folder drawn and played through the scene: both mesh paths
// give the same picture, shots start sprays, dead convicts fade and are scored.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "gameplay/rules.h"
#include "levelfiles/map_file.h"
#include "render/camera.h"
#include "render/gl_guards.h"
#include "render/mesh.h"
#include "render/scene.h"
#include "shell/app.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/play.h"
#include "shell/resources.h"
#include "play_map.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// The game's resources, loaded once from the built game folder.
class SceneLevel : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::setMessageBoxesShown(false);
    ASSERT_EQ(chdir(KORVANA_TEST_GAME_DIR), 0) << "no game folder " << KORVANA_TEST_GAME_DIR;
    game_ = new shell::Game;
    game_->options.particles = 1;
    ASSERT_TRUE(game_->window.create("scene level test", kWidth, kHeight, false));
    shell::initGl(*game_, kWidth, kHeight);
    ASSERT_TRUE(shell::loadResources(*game_)) << "the game folder lacks pictures";
    shell::createHoverFountain(*game_);
  }
  static void TearDownTestSuite() {
    game_->window.destroy();
    delete game_;
  }
  void SetUp() override { ASSERT_NE(game_, nullptr); }

  static levelfiles::MapData sampleMap() {
    levelfiles::MapData map;
    EXPECT_TRUE(levelfiles::loadLevelMap("levels/sample_maze.lvx", map));
    return map;
  }

  // Convicts of every colour on floor cells, walking, turning and dead.
  static void populate(gameplay::World& world) {
    int placed = 0;
    for (int x = 1; x < 24 && placed < 12; ++x) {
      for (int y = 1; y < 24 && placed < 12; ++y) {
        if (!world.map.at(x, y).floor || !world.map.at(x, y + 1).floor) continue;
        gameplay::Convict c = gameplay::makeConvict(x, y + 1, x, y, placed % 5, 7.0 + placed);
        c.animFrame = float(placed % 11);
        if (placed % 4 == 3) c.alive = 0, c.animFrame = 25, c.alpha = 180;
        if (placed % 4 == 1) c.turning = 1, c.turnBase = 90, c.turnAngle = 120;
        world.convicts.push_back(c);
        ++placed;
      }
    }
  }

  // One scene pass of a copy of the world, read back from the frame.
  static std::vector<uint8_t> drawScene(const gameplay::World& world) {
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_LIGHTING);  // as every frame finds it after the previous frame's cursor
    {
      render::MatrixGuard view;
      render::applyCamera(world.camera);
      render::drawLevel(game_->scene, world, game_->textures);
    }
    std::vector<uint8_t> pixels(std::size_t(kWidth) * kHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  static void rebuildMeshes() {
    render::Scene& s = game_->scene;
    s.jailMesh.buildMesh(s.jailModel, game_->log);
    s.arrowMesh.buildMesh(s.arrowModel, game_->log);
    s.runnerMesh.buildMesh(s.runnerModel, game_->log);
    s.dyingMesh.buildMesh(s.dyingModel, game_->log);
    s.carMesh.buildMesh(s.carModel, game_->log);
    render::loadTerrain(s, game_->log);
  }

  static shell::Game* game_;
};
shell::Game* SceneLevel::game_ = nullptr;

TEST_F(SceneLevel, BothMeshPathsDrawTheSamePicture) {
  test_support::playMap(*game_, sampleMap(), "maze", 0);
  populate(game_->world);
  ASSERT_GE(game_->world.convicts.size(), 8u);
  ASSERT_TRUE(game_->scene.runnerMesh.useBuffers());
  for (const render::Camera camera : {render::Camera{30, 0, 0}, render::Camera{10, 135, 6}}) {
    game_->world.camera = camera;
    render::hideGlExtension("GL_ARB_vertex_buffer_object", false);
    rebuildMeshes();
    ASSERT_TRUE(game_->scene.carMesh.useBuffers());
    const std::vector<uint8_t> buffered = drawScene(game_->world);
    render::hideGlExtension("GL_ARB_vertex_buffer_object", true);
    rebuildMeshes();
    ASSERT_FALSE(game_->scene.carMesh.useBuffers());
    ASSERT_FALSE(game_->scene.terrain.useBuffers());
    const std::vector<uint8_t> immediate = drawScene(game_->world);
    render::hideGlExtension("GL_ARB_vertex_buffer_object", false);

    long differing = 0, lit = 0;
    double total = 0;
    for (std::size_t i = 0; i < buffered.size(); i += 3) {
      int worst = 0;
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(int(buffered[i + c]) - int(immediate[i + c]));
        worst = std::max(worst, d);
        total += d;
      }
      differing += worst > 40;
      lit += buffered[i] + buffered[i + 1] + buffered[i + 2] > 30;
    }
    const double pixels = double(kWidth) * kHeight;
    EXPECT_GT(lit, pixels * 0.5) << "the level was not drawn";
    EXPECT_LT(differing, pixels * 0.002) << "camera " << camera.distance;
    EXPECT_LT(total / (pixels * 3), 1.0) << "camera " << camera.distance;
  }
  rebuildMeshes();
}

// A convict in front of a car of another colour is shot in the next frame: its spray
// starts, it falls, fades and is counted dead by the end of the frame pass.
TEST_F(SceneLevel, ShotConvictSpraysFadesAndIsCounted) {
  levelfiles::MapData map;
  for (int x = 0; x < 25; ++x)
    for (int y = 0; y < 25; ++y) map.at(x, y).wall = 1;
  for (int y = 10; y < 20; ++y) map.at(5, y) = levelfiles::MapCell{1, 0, 0, 0, 0, 0, 0, 0, 0};
  map.at(5, 9) = levelfiles::MapCell{0, 0, 0, 1, 3, 0, 0, 0, 1.0f};  // red car
  map.convictsPerCar = 1;
  map.escapeSpeedMs = 1000;
  test_support::playMap(*game_, map, "lane", 0);
  gameplay::World& world = game_->world;
  world.nextReleaseMs = UINT32_MAX;  // nobody else leaves the jail
  world.jailCount = 1;               // and the level cannot end as lost meanwhile
  // A blue convict that tried to step into the car: it stands in (5, 10) facing it.
  world.convicts.push_back(gameplay::makeConvict(5, 10, 5, 10, 0, 20.0));
  world.convicts.back().dy = -1;
  const std::size_t effectsBefore = game_->scene.effects.size();
  shell::playingFrame(*game_);
  ASSERT_EQ(world.convicts.size(), 1u);
  EXPECT_EQ(world.convicts[0].alive, 0);
  EXPECT_EQ(world.convicts[0].justShot, 0);
  EXPECT_EQ(game_->scene.effects.size(), effectsBefore + 1);
  for (int frame = 0; frame < 2000 && !world.convicts.empty(); ++frame) {
    shell::playingFrame(*game_);
    shell::measureFrameRate(*game_);
  }
  EXPECT_TRUE(world.convicts.empty());
  EXPECT_EQ(world.deadCount, 1);
}

}  // namespace

namespace {

long redPixels(const std::vector<uint8_t>& rgb) {
  long n = 0;
  for (std::size_t i = 0; i < rgb.size(); i += 3) n += rgb[i] > 190 && rgb[i + 1] < 90 && rgb[i + 2] < 90;
  return n;
}

}  // namespace

// Space's burst above the grid centre shows as red sprites over the lit level.
TEST_F(SceneLevel, BurstIsVisibleOverTheLevel) {
  test_support::playMap(*game_, sampleMap(), "maze", 0);
  auto frame = [&](bool withBurst) {
    render::EffectsList& effects = game_->scene.effects;
    effects.clear();
    if (withBurst) effects.add().initBurst(20, 5, 20, 10, 500);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_LIGHTING);
    {
      render::MatrixGuard view;
      render::applyCamera(game_->world.camera);
      render::drawLevel(game_->scene, game_->world, game_->textures);
      // Long enough for the burst to spread out a little.
      for (int i = 0; i < 40; ++i) effects.drawAll(game_->scene.particles, true, 70.0);
      EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    }
    std::vector<uint8_t> pixels(std::size_t(kWidth) * kHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return redPixels(pixels);
  };
  const long without = frame(false);
  const long with = frame(true);
  EXPECT_GT(with, without + 100) << without << " " << with;
}

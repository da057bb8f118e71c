// Whole playing frames of a fixed level, world and camera, drawn at 1024 x 768 through the
// game's frame function, against the same frames drawn the plain way (plain_drawing.h:
// the level drawn in full into the window in every frame, walls quad by quad, the HUD
// picture over the whole screen), as on a driver without buffers or off-screen images. At
// most 0.05% of the pixels may differ by more than 5% in a channel. The frames: a still
// one, one after an arrow turn, one after a camera move with a particle burst, one after
// an orbit, one stopped after a sweep over the camera poses at the pose that was the
// slowest to draw sharp (walls seen almost edge-on), and the overview (camera_poses.h),
// each drawn twice in a row (the second one from what the first left behind). Where the
// game makes its sharp picture over several frames (a software rasteriser), the frames
// compared are those after it is done.
//
// The frames can be kept as pictures to compare across builds on one driver:
// KORVANA_SCENE_PICTURES=write:DIR stores them as PNG files, compare:DIR compares the
// frames with pictures stored there (for instance by an older build).
#include <GL/gl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "editor/map_io.h"
#include "editor/text_map.h"
#include "gameplay/headless.h"
#include "levelfiles/map_file.h"
#include "platform/platform.h"
#include "render/mesh.h"
#include "camera_poses.h"
#include "plain_drawing.h"
#include "png_rgb.h"
#include "scene_fixtures.h"
#include "shell/app.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/level_card.h"
#include "shell/play.h"
#include "shell/resources.h"

using scene_test::RgbPicture;

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr uint32_t kStartMs = 10000;
constexpr int kFps = 70;
// Without a player the fixture's convicts walk their default ways: at this frame eleven
// are out, walking and turning, the first one shot is fading in front of a car and the
// second has just been shot.
constexpr int kWarmUpFrames = 872;
// A pixel differs when a channel is off by more than 5%; at most 0.05% may differ.
constexpr int kChannelTolerance = 12;
constexpr double kDifferingShare = 0.0005;

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The back buffer, rows top first.
RgbPicture backBuffer() {
  RgbPicture p{kWidth, kHeight, std::vector<uint8_t>(std::size_t(kWidth) * kHeight * 3)};
  std::vector<uint8_t> bottomUp(p.rgb.size());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
  const std::size_t stride = std::size_t(kWidth) * 3;
  for (int y = 0; y < kHeight; ++y)
    std::copy_n(&bottomUp[std::size_t(kHeight - 1 - y) * stride], stride, &p.rgb[std::size_t(y) * stride]);
  return p;
}

bool captureSwaps = false;
std::optional<RgbPicture> swapped;  // the last frame swapped while capturing

}  // namespace

// The test stands in for SDL's buffer swap to see each frame as it goes to the screen
// (a front buffer cannot be read back reliably); the swap itself goes on to SDL.
extern "C" void SDL_GL_SwapWindow(struct SDL_Window* window) {
  static const auto real = reinterpret_cast<void (*)(SDL_Window*)>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  if (captureSwaps) swapped = backBuffer();
  real(window);
}

namespace {

// Pixels of a frame that differ from the other by more than the tolerance.
long differingPixels(const RgbPicture& a, const RgbPicture& b) {
  if (a.width != b.width || a.height != b.height) return long(a.width) * a.height;
  long differing = 0;
  for (std::size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])));
    differing += worst > kChannelTolerance;
  }
  return differing;
}

long litPixels(const RgbPicture& p) {
  long lit = 0;
  for (std::size_t i = 0; i + 2 < p.rgb.size(); i += 3) lit += p.rgb[i] + p.rgb[i + 1] + p.rgb[i + 2] > 30;
  return lit;
}

// Compares a frame with the frame it must look like; a frame that does not is written
// to the temporary folder to be looked at.
void expectAlike(const RgbPicture& drawn, const RgbPicture& expected, const std::string& what) {
  const double pixels = double(kWidth) * kHeight;
  EXPECT_GT(litPixels(drawn), pixels * 0.5) << what << ": the level was not drawn";
  const long differing = differingPixels(drawn, expected);
  if (differing <= long(pixels * kDifferingShare)) return;
  std::string file = "korvana_scene_" + what + ".png";
  for (char& c : file) c = std::isalnum(static_cast<unsigned char>(c)) || c == '.' ? c : '_';
  const std::filesystem::path path = std::filesystem::temp_directory_path() / file;
  writeBytes(path, scene_test::encodePng(drawn));
  std::filesystem::path expectedPath = path;
  expectedPath.replace_extension(".expected.png");
  writeBytes(expectedPath, scene_test::encodePng(expected));
  ADD_FAILURE() << what << ": " << differing << " pixels differ; the frame drawn is in " << path
                << ", the one expected in " << expectedPath;
}

// KORVANA_SCENE_PICTURES=write:DIR or compare:DIR (see the top of the file).
void keepOrCompareStored(const RgbPicture& drawn, const std::string& name) {
  const char* setting = std::getenv("KORVANA_SCENE_PICTURES");
  if (setting == nullptr) return;
  const std::string s = setting;
  const std::size_t colon = s.find(':');
  ASSERT_NE(colon, std::string::npos) << "KORVANA_SCENE_PICTURES is write:DIR or compare:DIR";
  const std::filesystem::path path = std::filesystem::path(s.substr(colon + 1)) / (name + ".png");
  if (s.substr(0, colon) == "write") {
    std::filesystem::create_directories(path.parent_path());
    writeBytes(path, scene_test::encodePng(drawn));
    return;
  }
  std::ifstream in(path, std::ios::binary);
  const std::optional<RgbPicture> stored =
      scene_test::decodePng({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  ASSERT_TRUE(stored.has_value()) << "no picture " << path;
  expectAlike(drawn, *stored, name + " (stored)");
}

class SceneReference : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::setMessageBoxesShown(false);
    ASSERT_EQ(chdir(KORVANA_TEST_GAME_DIR), 0) << "no game folder " << KORVANA_TEST_GAME_DIR;
    game_ = new shell::Game;
    game_->options.particles = 1;
    ASSERT_TRUE(scene_test::openGameWindow(*game_, "scene reference test", kWidth, kHeight))
        << "no window, or the game folder lacks pictures";
  }
  static void TearDownTestSuite() {
    game_->window.destroy();
    delete game_;
    game_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(game_, nullptr); }

  // The fixture level started as the simulator starts a map, then played through the step
  // alone (no sprays), with no clicks, until its convicts are out.
  static void startFixtureLevel() {
    gameplay::World& world = game_->world;
    std::string error;
    ASSERT_TRUE(scene_test::loadFixtureMap("great_escape.txt", world.map, error)) << error;
    gameplay::HeadlessStart start;
    start.startMs = kStartMs;
    start.runningFrames = world.runningFrames;
    start.dyingFrames = world.dyingFrames;
    gameplay::Events events;
    gameplay::startHeadlessLevel(world, start, events);
    shell::applyEvents(*game_, events);
    // The level card is taken away as a first click would.
    shell::closeLevelCard(*game_);

    gameplay::FrameInput input;
    gameplay::FrameResult result;
    for (int frame = 0; frame < kWarmUpFrames; ++frame) {
      gameplay::fixedRateClock(kStartMs, kFps, frame, input);
      gameplay::stepFrame(world, input, result);
      ASSERT_EQ(result.end, gameplay::LevelEnd::None) << "the fixture level ended in frame " << frame;
    }
    nowMs_ = input.nowMs;
    int fading = 0;
    for (const gameplay::Convict& c : world.convicts) fading += !c.alive && c.alpha > 0 && c.alpha < 255;
    ASSERT_GE(world.convicts.size(), 8u) << "too few convicts out to show anything";
    ASSERT_GE(fading, 1) << "no convict is fading";
  }

  // A playing frame at the fixed clock that moves nothing in the world (time scale 0),
  // as it goes to the screen.
  static RgbPicture frame() {
    game_->timing.framesPerSecond = kFps;
    captureSwaps = true;
    swapped.reset();
    shell::playFrame(*game_, nowMs_, 0.0f);
    captureSwaps = false;
    EXPECT_TRUE(swapped.has_value()) << "the frame was not swapped";
    return swapped.value_or(RgbPicture{});
  }

  // Particles move as they are drawn: their state is put back before the plain frames.
  struct Particles {
    std::vector<render::ParticleSystem> effects;
    render::ParticleSystem fountain;
  };
  static std::unique_ptr<Particles> saveParticles() {
    auto saved = std::make_unique<Particles>();
    for (std::size_t i = 0; i < game_->scene.effects.size(); ++i) saved->effects.push_back(game_->scene.effects[i]);
    saved->fountain = *game_->scene.hoverFountain;
    return saved;
  }
  static void restoreParticles(const Particles& saved) {
    game_->scene.effects.clear();
    for (const render::ParticleSystem& p : saved.effects) game_->scene.effects.append(p);
    *game_->scene.hoverFountain = saved.fountain;
  }

  // Frames until the level image holds its sharp picture (each one is a playing frame
  // the player would see while it is made); a bounded number.
  static void settle() {
    for (int i = 0; i < 400 && !game_->scene.levelImage.sharp(); ++i) frame();
    EXPECT_TRUE(game_->scene.levelImage.sharp()) << "the still picture never became sharp";
  }

  // Two frames in a row as the game draws them, and the same two the plain way.
  static void expectFramesLikePlainOnes(const std::string& name) {
    settle();
    const std::unique_ptr<Particles> particles = saveParticles();
    std::srand(11);
    const RgbPicture first = frame();
    const RgbPicture second = frame();
    std::optional<RgbPicture> plainFirst, plainSecond;
    {
      scene_test::PlainDrawing plain(*game_);
      restoreParticles(*particles);
      std::srand(11);
      plainFirst = frame();
      plainSecond = frame();
    }
    expectAlike(first, *plainFirst, name);
    expectAlike(second, *plainSecond, name + " again");
    keepOrCompareStored(first, name);
    keepOrCompareStored(second, name + "_again");
  }

  static shell::Game* game_;
  static uint32_t nowMs_;
};
shell::Game* SceneReference::game_ = nullptr;
uint32_t SceneReference::nowMs_ = 0;

TEST_F(SceneReference, FramesLookAsDrawnThePlainWay) {
  startFixtureLevel();
  if (HasFatalFailure()) return;
  gameplay::World& world = game_->world;
  game_->input.mouseX = 600;  // the cursor over the level, away from edges and buttons
  game_->input.mouseY = 420;

  expectFramesLikePlainOnes("still");

  // A turnable arrow clicked as picking queues it: the step turns it in the next frame.
  int arrowX = -1, arrowY = -1;
  for (int x = 0; x < levelfiles::kGridSize && arrowX < 0; ++x)
    for (int y = 0; y < levelfiles::kGridSize && arrowX < 0; ++y)
      if (world.map.at(x, y).arrow && world.map.at(x, y).arrowKind <= 9) arrowX = x, arrowY = y;
  ASSERT_GE(arrowX, 0);
  const uint8_t heading = world.map.at(arrowX, arrowY).heading;
  game_->pendingClicks.push_back({arrowX, arrowY, true});
  expectFramesLikePlainOnes("arrow_turned");
  EXPECT_NE(world.map.at(arrowX, arrowY).heading, heading) << "the click turned nothing";

  // The camera nearer, round and up, and Space's burst over the grid.
  world.camera = {20, 35.0f, 2.5f};
  std::srand(7);
  shell::startSpaceBurst(*game_);
  expectFramesLikePlainOnes("camera_moved");

  // An orbit: from its second frame the still part filters plainly, and the first frame
  // the camera stands still draws it at full filtering again.
  for (int step = 0; step < 3; ++step) {
    world.camera.angle += 2.0f;
    frame();
  }
  expectFramesLikePlainOnes("after_orbit");

  // A sweep over the poses (every 60 degrees, a few tilts), moving from one to the next,
  // that stops at the pose which took seconds to draw sharp: its walls almost edge-on.
  for (const scene_test::Pose& pose : scene_test::reachablePoses(60.0f, 5.0f)) {
    world.camera = pose.camera;
    frame();
  }
  world.camera = scene_test::kSlowestPose;
  frame();
  expectFramesLikePlainOnes("stopped_after_sweep");
  for (const scene_test::Pose& pose : scene_test::extraPoses()) {
    world.camera = pose.camera;
    frame();
    expectFramesLikePlainOnes("pose " + pose.name());
  }
}

}  // namespace

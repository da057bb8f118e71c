// Frame times at 1024 x 768 on one display: an empty frame (clear and swap) for scale, the
// playing frame with a still camera, with the camera orbiting and in the overview, on
// the heaviest campaign level of the built game folder once its convicts are out. Each is
// printed in milliseconds and as a ratio to the empty frame. The three kinds of frame
// take turns in short rounds, so that a machine shared with other work slows all of them
// alike; the figures are medians of all frames of a kind. The still and orbiting frames
// are timed twice: as the game draws them, and drawn plainly (plain_drawing.h), the way
// they were drawn before the level image, the wall buffer and the HUD's parts. The orbit
// and the overview are printed beside their goals (at most 4 and 3 x the empty frame).
//
// Then the pose sweep (camera_poses.h): at every pose the player can reach, the camera
// comes turning in (two frames in motion) and stops (the still frame drawn sharp); the
// slowest frame of each kind is printed with its pose, against the goal of 100 ms.
//
//   bench_scene [--rounds N] [--frames N]   time the frames (defaults 10 rounds of 4 of
//                                           each kind; the first still frame of a round,
//                                           which follows the orbit, is not counted)
//   bench_scene --sweep-only                 only the pose sweep (below)
//   bench_scene --no-sweep, --no-plain       without the pose sweep, without the frames
//                                           drawn plainly (a quick look at the goals)
//   bench_scene --angle-step D --tilt-step T the sweep's steps (defaults 15 degrees, 2.5 tilt;
//                                           5 and 0.25 for every pose the keys reach)
//   bench_scene --pose DIST:TURN:TILT ...    sweep only the poses given (repeatable;
//                                           --pose overview for the overview)
//   bench_scene --trace-frames N            N frames of each kind with nothing timed, each
//                                           kind after a marker call glIsList(0xBE0000 + k)
//                                           (k = 1 empty, 2 still, 3 orbit), for a GL trace
#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "gameplay/level_flow.h"
#include "gameplay/step.h"
#include "gameplay/headless.h"
#include "levelfiles/catalogue.h"
#include "platform/platform.h"
#include "render/model.h"
#include "shell/app.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/level_card.h"
#include "shell/play.h"
#include "shell/resources.h"
#include "camera_poses.h"
#include "plain_drawing.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr uint32_t kStartMs = 10000;
constexpr int kFps = 70;
constexpr int kMaxWarmUpFrames = 70 * 600;
constexpr unsigned kMarkerBase = 0xBE0000;

int triangles(const render::ModelData& model) {
  int n = 0;
  const int count = int(std::min<int64_t>(model.objectCount, int64_t(model.objects.size())));
  for (int i = 0; i < count; ++i) n += model.objects[std::size_t(i)].faceCount;
  return n;
}

// What a level's frames draw once everyone is out: two triangles per wall quad and the
// triangles of every arrow, car and convict of the map.
long drawLoad(const levelfiles::MapData& map, const render::Scene& scene) {
  long arrows = 0, cars = 0;
  for (const levelfiles::MapCell& cell : map.cells) arrows += cell.arrow != 0, cars += cell.car != 0;
  const long convicts = long(map.convictsPerCar) * cars;
  return 2 * long(map.walls.size()) + arrows * triangles(scene.arrowModel) + cars * triangles(scene.carModel) +
         convicts * triangles(scene.runnerModel);
}

struct Level {
  int number = 0;
  long load = 0;
  std::size_t walls = 0;
  int convicts = 0;
};

// The campaign level with the most to draw.
std::optional<Level> heaviestCampaignLevel(shell::Game& game) {
  std::optional<Level> best;
  for (int n = 1; n <= game.catalogue.campaignCount; ++n) {
    levelfiles::MapData map;
    if (!levelfiles::prepareCampaignLevel(game.catalogue, n, map)) continue;
    const long load = drawLoad(map, game.scene);
    if (best && load <= best->load) continue;
    int cars = 0;
    for (const levelfiles::MapCell& cell : map.cells) cars += cell.car != 0;
    best = Level{n, load, map.walls.size(), map.convictsPerCar * cars};
  }
  return best;
}

// The level started as the menu starts it, then played through the step alone with no
// clicks until the most convicts are out at once; the world is left as it was then.
gameplay::World playUntilConvictsAreOut(shell::Game& game, int level) {
  gameplay::World& world = game.world;
  world.difficulty = 1;
  world.campaignLevel = uint16_t(level);
  shell::startPlay(game, gameplay::campaignLevelRequest(world, level), kStartMs);
  // The level card goes, as at the player's first click: the frames timed are those of
  // play, which never show it. (The bench's clock stands still, so it would never time out.)
  shell::closeLevelCard(game);
  world.bannerUntil = kStartMs + 2000;
  world.nextReleaseMs = world.bannerUntil;
  gameplay::World peak = world;
  gameplay::FrameInput input;
  gameplay::FrameResult result;
  for (int frame = 0; frame < kMaxWarmUpFrames; ++frame) {
    gameplay::fixedRateClock(kStartMs, kFps, frame, input);
    gameplay::stepFrame(world, input, result);
    if (result.end != gameplay::LevelEnd::None) break;
    if (world.convicts.size() > peak.convicts.size()) peak = world;
  }
  return peak;
}

struct Bench {
  shell::Game game;
  gameplay::World out;  // the world with its convicts out
  uint32_t nowMs = 0;

  // Back to the moment the convicts were out (the camera and the map stay as they are);
  // nobody else leaves the jail.
  void restore() {
    gameplay::World& w = game.world;
    w.convicts = out.convicts;
    w.jailCount = out.jailCount;
    w.remaining = out.remaining;
    w.escapedCount = out.escapedCount;
    w.deadCount = out.deadCount;
    w.score = out.score;
    w.rng = out.rng;
    w.lastColour = out.lastColour;
    w.nextReleaseMs = UINT32_MAX;
    game.scene.effects.clear();
    game.screenState = shell::kPlaying;
  }

  void emptyFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    game.window.swapBuffers();
  }
  void stillFrame() {
    restore();
    game.timing.framesPerSecond = kFps;
    shell::playFrame(game, nowMs, 1.0f);
  }
  // The camera put at a pose as a player's stops there: a frame on the way in (drawn as
  // the moving camera is), one standing, then still frames until the level image is sharp
  // (on a software rasteriser it is made sharp in bands over several frames after the
  // camera stops); the times of those that sharpen go to ms.
  void arrive(const render::Camera& camera, std::vector<double>* ms) {
    game.world.camera = camera;
    stillFrame();
    stillFrame();
    settle(ms);
  }
  void settle(std::vector<double>* ms = nullptr) {
    for (int i = 0; i < 400 && !game.scene.levelImage.sharp(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      stillFrame();
      if (ms) ms->push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
  void orbitFrame() {
    game.world.camera.angle = std::fmod(game.world.camera.angle + 1.0f, 360.0f);
    stillFrame();
  }
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Wall time of a frame, and the processor time of all the program's threads (the
// driver's rendering threads too) added to cpu.
template <typename Frame>
double frameMs(Frame frame, std::vector<double>& cpu) {
  const double cpuStart = processCpuMs();
  const auto start = std::chrono::steady_clock::now();
  frame();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  cpu.push_back(processCpuMs() - cpuStart);
  return ms;
}

// One timed frame of the sweep: its time, the pose and what the camera was doing.
struct SweepFrame {
  double ms = 0;
  double cpuMs = 0;  // processor time of all the program's threads
  scene_test::Pose pose;
  const char* what = "";
};

// The pose sweep: at each pose the camera turns in over two frames (the first of a turn
// is drawn sharp, the second while moving) and stops (drawn sharp again, at once or in
// bands over the following frames, which are timed too). Prints the
// slowest frames against the goal and the empty frame; false when one is over the goal.
bool sweepPoses(Bench& bench, float angleStep, float tiltStep, double emptyMs,
                const std::vector<scene_test::Pose>& chosen) {
  constexpr double kGoalMs = 100.0;
  const std::vector<scene_test::Pose> poses = chosen.empty() ? scene_test::reachablePoses(angleStep, tiltStep) : chosen;
  render::Camera& camera = bench.game.world.camera;
  std::vector<SweepFrame> all;
  std::vector<double> stopped;
  const auto timed = [&](const scene_test::Pose& pose, const char* what) {
    std::vector<double> cpu;
    const double ms = frameMs([&bench] { bench.stillFrame(); }, cpu);
    all.push_back({ms, cpu.front(), pose, what});
    // Slow frames as they come: a sweep before a fix can take long.
    if (all.back().ms > kGoalMs)
      std::fprintf(stderr, "scene: %10.1f ms (processor %7.1f ms)  %-26s %s\n", all.back().ms, all.back().cpuMs, what,
                   pose.name().c_str());
  };
  for (const scene_test::Pose& pose : poses) {
    camera = pose.camera;
    // The overview does not turn: it comes in panning.
    if (pose.camera.overview) camera.panX -= 0.5f;
    else camera.angle = std::fmod(pose.camera.angle + 358.5f, 360.0f);
    timed(pose, "turning in (first frame)");
    camera = pose.camera;
    timed(pose, "turning in");
    timed(pose, "stopped");
    stopped.push_back(all.back().ms);
    for (int i = 0; i < 400 && !bench.game.scene.levelImage.sharp(); ++i) timed(pose, "stopped, sharpening");
  }
  std::sort(all.begin(), all.end(), [](const SweepFrame& a, const SweepFrame& b) { return a.ms > b.ms; });
  const long over = std::count_if(all.begin(), all.end(), [](const SweepFrame& f) { return f.ms > kGoalMs; });
  if (chosen.empty())
    std::printf("scene: pose sweep, %zu poses (turns %.1f degrees apart, tilts %.2f apart, 4 distances), %zu frames\n",
                poses.size(), double(angleStep), double(tiltStep), all.size());
  else
    std::printf("scene: pose sweep, %zu poses given with --pose, %zu frames\n", poses.size(), all.size());
  std::printf("scene: pose sweep slowest frame %10.1f ms  %7.1f x the empty frame   goal: at most %.0f ms  %s\n",
              all.front().ms, all.front().ms / emptyMs, kGoalMs, all.front().ms <= kGoalMs ? "met" : "NOT MET");
  // On a machine shared with other work a frame's wall time includes waiting for the
  // processor; its processor time (all threads, the driver's too) does not.
  const SweepFrame& busiest =
      *std::max_element(all.begin(), all.end(), [](const SweepFrame& a, const SweepFrame& b) { return a.cpuMs < b.cpuMs; });
  std::printf("scene: pose sweep most processor time in a frame %7.1f ms (%.1f ms wall)  %s %s\n", busiest.cpuMs,
              busiest.ms, busiest.what, busiest.pose.name().c_str());
  std::printf("scene: pose sweep stopped frames: median %.2f ms (%.1f x the empty frame); %ld frames over %.0f ms\n",
              median(stopped), median(stopped) / emptyMs, over, kGoalMs);
  for (std::size_t i = 0; i < std::min<std::size_t>(5, all.size()); ++i)
    std::printf("scene:   %10.1f ms (processor %7.1f ms)  %-26s %s\n", all[i].ms, all[i].cpuMs, all[i].what,
                all[i].pose.name().c_str());
  return all.front().ms <= kGoalMs;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 10, frames = 4, traceFrames = 0;
  bool sweepOnly = false, noSweep = false, noPlain = false;
  std::vector<scene_test::Pose> chosen;
  float angleStep = 15.0f, tiltStep = 2.5f;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--frames" && i + 1 < argc) frames = std::max(2, std::atoi(argv[++i]));
    else if (a == "--trace-frames" && i + 1 < argc) traceFrames = std::max(1, std::atoi(argv[++i]));
    else if (a == "--sweep-only") sweepOnly = true;
    else if (a == "--no-sweep") noSweep = true;
    else if (a == "--no-plain") noPlain = true;
    else if (a == "--pose" && i + 1 < argc && std::strcmp(argv[i + 1], "overview") == 0) {
      ++i;
      chosen.push_back(scene_test::extraPoses().front());
    } else if (a == "--pose" && i + 1 < argc) {
      int distance = 0;
      float turn = 0, tilt = 0;
      if (std::sscanf(argv[++i], "%d:%f:%f", &distance, &turn, &tilt) == 3)
        chosen.push_back({render::Camera{int16_t(distance), turn, tilt}});
    }
    else if (a == "--angle-step" && i + 1 < argc) angleStep = std::max(0.5f, float(std::atof(argv[++i])));
    else if (a == "--tilt-step" && i + 1 < argc) tiltStep = std::max(0.25f, float(std::atof(argv[++i])));
    // Anything else (the options scripts/bench gives every benchmark) is ignored.
  }

  platform::setMessageBoxesShown(false);
  if (chdir(KORVANA_BENCH_GAME_DIR) != 0) {
    std::fprintf(stderr, "bench_scene: no game folder %s\n", KORVANA_BENCH_GAME_DIR);
    return 1;
  }
  static Bench bench;  // large; kept off the stack
  shell::Game& game = bench.game;
  game.options.particles = 1;
  game.options.width = kWidth;
  game.options.height = kHeight;
  if (!game.window.create("scene benchmark", kWidth, kHeight, false)) return 1;
  shell::initGl(game, kWidth, kHeight);
  platform::setSwapInterval(0);
  if (!shell::loadResources(game)) return 1;
  shell::createHoverFountain(game);
  levelfiles::countCampaignLevels(game.catalogue);
  const std::optional<Level> level = heaviestCampaignLevel(game);
  if (!level) {
    std::fprintf(stderr, "bench_scene: no campaign level in %s\n", KORVANA_BENCH_GAME_DIR);
    return 1;
  }
  bench.out = playUntilConvictsAreOut(game, level->number);
  bench.nowMs = kStartMs + 600000;
  game.input.mouseX = 600;  // the cursor over the level, away from edges and buttons
  game.input.mouseY = 420;
  bench.restore();

  if (traceFrames > 0) {
    glIsList(kMarkerBase + 1);
    for (int i = 0; i < traceFrames; ++i) bench.emptyFrame();
    glIsList(kMarkerBase + 2);
    for (int i = 0; i < traceFrames; ++i) bench.stillFrame();
    glIsList(kMarkerBase + 3);
    for (int i = 0; i < traceFrames; ++i) bench.orbitFrame();
    game.window.destroy();
    return 0;
  }

  std::printf("scene: campaign level %d (%zu wall quads, %d convicts; %zu out at once), %d x %d\n", level->number,
              level->walls, level->convicts, bench.out.convicts.size(), kWidth, kHeight);
  std::vector<double> emptyAlone, unusedCpu;
  double e = 0;
  if (sweepOnly) {
    for (int i = 0; i < 40; ++i) emptyAlone.push_back(frameMs([] { bench.emptyFrame(); }, unusedCpu));
    e = median(emptyAlone);
    std::printf("scene: %-34s %8.2f ms\n", "empty frame (clear, swap)", e);
    // As in the timed rounds, a first picture, not counted: the driver makes its shaders.
    bench.stillFrame();
    bench.settle();
  } else {
    // A first pass of each kind, not counted: caches and the driver's shaders are made.
    bench.emptyFrame(), bench.stillFrame(), bench.orbitFrame();
    struct Kind {
      std::vector<double> ms, cpu;
      double median() const { return ::median(ms); }
    };
    Kind empty, still, orbit, plainStill, plainOrbit, overview;
    const render::Camera camera = game.world.camera;
    // The still frames start from the same camera in every round; the first of them draws
    // what the orbit changed and is not counted, nor are those that make the picture
    // sharp again (timed apart).
    std::vector<double> sharpening;
    // Drawn plainly there is no level image to make sharp.
    const auto stillAndOrbit = [&](Kind& stillKind, Kind& orbitKind, bool plainly) {
      if (plainly) {
        game.world.camera = camera;
        bench.stillFrame();
      } else {
        bench.arrive(camera, &sharpening);
      }
      for (int i = 1; i < frames; ++i) stillKind.ms.push_back(frameMs([] { bench.stillFrame(); }, stillKind.cpu));
      for (int i = 0; i < frames; ++i) orbitKind.ms.push_back(frameMs([] { bench.orbitFrame(); }, orbitKind.cpu));
    };
    // The overview (the whole maze from straight above), still: the frames of its arrival
    // are not counted.
    render::Camera overviewCamera;
    overviewCamera.overview = true;
    const auto overviewStill = [&] {
      bench.arrive(overviewCamera, &sharpening);
      for (int i = 1; i < frames; ++i) overview.ms.push_back(frameMs([] { bench.stillFrame(); }, overview.cpu));
    };
    for (int r = 0; r < rounds; ++r) {
      for (int i = 0; i < frames; ++i) empty.ms.push_back(frameMs([] { bench.emptyFrame(); }, empty.cpu));
      stillAndOrbit(still, orbit, false);
      overviewStill();
      if (noPlain) continue;
      scene_test::PlainDrawing plain(game);
      stillAndOrbit(plainStill, plainOrbit, true);
    }
    e = empty.median();
    const auto row = [&](const char* what, const Kind& k) {
      std::printf("scene: %-34s %8.2f ms  %6.1f x the empty frame  processor %7.2f ms  slowest %8.1f ms\n", what,
                  k.median(), k.median() / e, median(k.cpu), *std::max_element(k.ms.begin(), k.ms.end()));
    };
    std::printf("scene: %-34s %8.2f ms                         processor %7.2f ms\n", "empty frame (clear, swap)", e,
                median(empty.cpu));
    row("still playing frame", still);
    if (!sharpening.empty())
      std::printf("scene: %-34s %8.2f ms  %6.1f x the empty frame  (%zu frames)           slowest %8.1f ms\n",
                  "sharpening after a stop (bands)", median(sharpening), median(sharpening) / e, sharpening.size(),
                  *std::max_element(sharpening.begin(), sharpening.end()));
    row("orbiting playing frame", orbit);
    row("overview, still", overview);
    if (!noPlain) {
      row("still frame, drawn plainly", plainStill);
      row("orbiting frame, drawn plainly", plainOrbit);
    }
    std::printf("scene: orbiting playing frame %.1f x the empty frame   goal: at most 4 x  %s\n", orbit.median() / e,
                orbit.median() / e <= 4.0 ? "met" : "NOT MET");
    std::printf("scene: overview, still %.1f x the empty frame   goal: at most 3 x  %s\n", overview.median() / e,
                overview.median() / e <= 3.0 ? "met" : "NOT MET");
    if (!noPlain)
      std::printf("scene: against the frames drawn plainly: still %.3f, orbiting %.3f\n",
                  still.median() / plainStill.median(), orbit.median() / plainOrbit.median());
    std::printf("scene: medians of %d rounds of %d empty, %d still, %d orbiting and %d overview frames of each way;\n"
                "scene: drawn plainly is the level in full every frame, walls quad by quad, the HUD over the whole screen\n",
                rounds, frames, frames - 1, frames, frames - 1);
  }
  const bool sweepMet = noSweep || sweepPoses(bench, angleStep, tiltStep, e, chosen);
  game.window.destroy();
  return sweepMet ? 0 : 1;
}

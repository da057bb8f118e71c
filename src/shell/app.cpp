#include "shell/app.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/cp1250.h"
#include "common/sha1.h"
#include "levelfiles/catalogue.h"
#include "render/menu_layer.h"
#include "render/screens.h"
#include "shell/command_line.h"
#include "shell/custom_pictures.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/options.h"
#include "shell/play.h"
#include "shell/replay_viewer.h"
#include "shell/replays.h"
#include "shell/resources.h"
#include "shell/screens.h"
#include "shell/status_lines.h"

#if __has_include("logo_digest.h")
#include "logo_digest.h"
#endif

namespace shell {
namespace {

// Start-up and frame times on standard error, for the benchmarks only.
struct TimingReport {
  bool enabled = std::getenv("KORVANA_TIMING") != nullptr;
  uint64_t startCounter = platform::performanceCounter();
  bool logoShown = false;
  // KORVANA_TIMING=menus: every menu screen in turn, 200 frames each.
  bool everyMenu = enabled && std::strcmp(std::getenv("KORVANA_TIMING"), "menus") == 0;
  std::vector<double> menuFrameMs;
  bool menuReported = false;
  int playingFrames = 0;
  uint64_t lastStepCounter = startCounter;
};
TimingReport& timingReport() {
  static TimingReport report;
  return report;
}

double msBetween(uint64_t from, uint64_t to) {
  return double(to - from) * 1000.0 / double(platform::performanceFrequency());
}

}  // namespace

namespace {

const char* menuScreenName(int state) {
  switch (state) {
    case kMainMenu: return "main menu";
    case kNewGameScreen: return "new game";
    case kCustomGameScreen: return "custom game";
    case kOptionsScreen: return "options";
    case kHighscoreScreen: return "highscore";
    case kNameEntryScreen: return "name entry";
    default: return "other";
  }
}

// The median of the screen's 200 frames; with every menu asked for, on to the next
// screen the way its button goes there.
void reportMenuScreen(Game& game, TimingReport& report) {
  std::vector<double>& v = report.menuFrameMs;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  std::fprintf(stderr, "timing: menu frame median %.3f ms %s\n", v[v.size() / 2], menuScreenName(game.screenState));
  v.clear();
  report.menuReported = true;
  if (!report.everyMenu) return;
  report.menuReported = false;
  menu::MenuScreens& m = game.menu;
  switch (game.screenState) {
    case kMainMenu: m.newGame.onClick(); break;
    case kNewGameScreen: m.customGame.onClick(); break;
    case kCustomGameScreen: m.options.onClick(); break;
    case kOptionsScreen: m.highscore.onClick(); break;
    case kHighscoreScreen: game.screenState = kNameEntryScreen; break;
    default:
      std::fprintf(stderr, "timing: every menu screen measured\n");
      report.menuReported = true;
      break;
  }
  std::fflush(stderr);
}

}  // namespace

void startupStep(const char* step) {
  TimingReport& report = timingReport();
  if (!report.enabled) return;
  const uint64_t now = platform::performanceCounter();
  std::fprintf(stderr, "timing: start-up step %.3f ms %s\n", msBetween(report.lastStepCounter, now), step);
  report.lastStepCounter = now;
}

void firstLogoFrameShown() {
  TimingReport& report = timingReport();
  if (!report.enabled || report.logoShown) return;
  report.logoShown = true;
  startupStep("first logo frame drawn");
  std::fprintf(stderr, "timing: first logo frame %.3f ms\n", msBetween(report.startCounter, platform::performanceCounter()));
  std::fflush(stderr);
}

const char* expectedLogoDigest() {
#ifdef KORVANA_LOGO_SHA1
  return KORVANA_LOGO_SHA1;
#else
  return "";
#endif
}

bool checkLogoDigest(const std::filesystem::path& logo, std::string_view expected) {
  std::FILE* f = std::fopen(logo.c_str(), "rb");
  if (!f) return false;
  // Read in large blocks: a byte at a time cost the start-up several milliseconds.
  std::vector<char> bytes;
  char block[1 << 16];
  bool readable = true;
  for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) {
    // No logo is this large; a file that is goes no further into memory.
    if (bytes.size() + n > (size_t{64} << 20)) {
      readable = false;
      break;
    }
    bytes.insert(bytes.end(), block, block + n);
  }
  readable = readable && !std::ferror(f);
  std::fclose(f);
  return readable && common::sha1Hex(bytes.data(), bytes.size()) == expected;
}

bool prepareRun(Game& game, const CommandLine& commandLine) {
  namespace fs = std::filesystem;
  std::error_code ec;
  FolderFacts facts;
  facts.executable = platform::executablePath();
  facts.workingFolder = fs::current_path(ec);
  if (const char* xdg = std::getenv("XDG_DATA_HOME")) facts.xdgDataHome = xdg;
  facts.home = platform::homeFolder();
  facts.dataOption = commandLine.dataDir;
  facts.userOption = commandLine.userDir;
  game.folders = findFolders(facts);
  game.startWindowed = commandLine.window;
  if (!commandLine.map.empty()) {
    // Named from where the program was started, read after the move to the player's folder.
    game.mapFile = fs::absolute(commandLine.map, ec).lexically_normal();
    std::FILE* f = std::fopen(game.mapFile.c_str(), "rb");
    if (!f || !fs::is_regular_file(game.mapFile, ec)) {
      if (f) std::fclose(f);
      std::fprintf(stderr, "korvana: cannot read the map %s\n", commandLine.map.c_str());
      return false;
    }
    std::fclose(f);
  }
  fs::create_directories(game.folders.user, ec);
  if (!fs::is_directory(game.folders.user, ec)) {
    std::fprintf(stderr, "korvana: cannot make the folder %s\n", game.folders.user.c_str());
    return false;
  }
  fs::current_path(game.folders.user, ec);
  if (ec) {
    std::fprintf(stderr, "korvana: cannot work in %s: %s\n", game.folders.user.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

namespace {

// --map: the custom run of that map, at once instead of the logo screen.
bool startMapRun(Game& game) {
  game.catalogue.commandLineMap = game.mapFile;
  const uint32_t now = gameClockNow(game);
  startPlay(game, gameplay::customPlay(game.world, {game.mapFile.filename().string()}, now), now);
  if (game.screenState == kPlaying) return true;
  std::fprintf(stderr, "korvana: %s is not a map the game can play\n", game.mapFile.c_str());
  return false;
}

}  // namespace

int runGame(Game& game) {
  timingReport();  // the clock of the start-up report starts here
  // The log's own message is stored in code page 1250; the box shows UTF-8.
  game.log.setFailureHandler([](const char* text, const char* caption) {
    platform::messageBox(common::cp1250ToUtf8(text).c_str(), common::cp1250ToUtf8(caption).c_str());
  });
  game.log.openLog("log.txt", "%s", kLogHeader);
  game.fullscreen = !game.startWindowed;
  startupStep("log");
  if (!checkLogoDigest(dataFile(game.folders, "grafika/logo.bmp"), expectedLogoDigest())) return 0;
  startupStep("logo check");
  // Watching a replay needs no top ten and leaves the options file as it is. A first
  // start's options file is written once the logo is up.
  const bool watch = watching(game);
  game.optionsFileLater = loadOptions(game.options, game.log, kOptionsFile,
                                      watch ? MissingOptionsFile::Leave : MissingOptionsFile::CreateLater);
  startupStep("options");
  if (!createGameWindow(game, kWindowTitle, game.options.width, game.options.height,
                        game.fullscreen)) {
    writeLaterOptionsFile(game);
    return 1;
  }
  startupStep("window");
  const bool started = startGame(game);
  writeLaterOptionsFile(game);
  if (!started) {
    // A texture bitmap was missing; its message box has been shown.
    shutdownWindow(game);
    return 0;
  }
  // The top ten is first shown on the highscore screen: fetched after the logo is up.
  if (!watch) downloadTopTen(game);
  startupStep("top ten");
  // Wait for the vertical retrace where the driver allows it.
  platform::setSwapInterval(1);
  fillNameField(game);
  if (watch) openReplayViewer(game, WatchReturn::Quit, game.replays.watch.title);
  if (!game.mapFile.empty() && !startMapRun(game)) {
    shutdownWindow(game);
    return 1;
  }
  return mainLoop(game);
}

void writeLaterOptionsFile(Game& game) {
  if (!game.optionsFileLater) return;
  game.optionsFileLater = false;
  createOptionsFile(game.options, game.log);
  startupStep("options file written");
}

bool createGameWindow(Game& game, const char* title, int width, int height, bool fullscreen) {
  return game.window.create(title, width, height, fullscreen);
}

void resizeViewport(int width, int height) {
  if (height == 0) height = 1;
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, double(width) / double(height), 0.5, 300.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void clientResized(Game& game, int width, int height) {
  if (width <= 0 || height <= 0) return;
  game.clientWidth = width;
  game.clientHeight = height;
  resizeViewport(width, height);
}

void toggleFullscreen(Game& game) {
  const bool changed = game.fullscreen ? game.window.goWindowed(game.options.width, game.options.height)
                                       : game.window.goFullscreen(game.options.width, game.options.height);
  if (!changed) return;
  game.fullscreen = game.window.isFullscreen();
  // The size message may come later or not at all; the frame after this one must fit.
  int w = 0, h = 0;
  game.window.clientSize(w, h);
  clientResized(game, w, h);
}

void mouseSpace(const Game& game, int& width, int& height) {
  if (game.clientWidth > 0 && game.clientHeight > 0) {
    width = game.clientWidth;
    height = game.clientHeight;
  } else {
    width = game.options.width;
    height = game.options.height;
  }
}

void initGl(Game& game, int width, int height) {
  game.window.createGlContext();
  glShadeModel(GL_SMOOTH);
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glClearStencil(0);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const GLfloat ambient[] = {0.5f, 0.5f, 0.5f, 1.0f};
  const GLfloat diffuse[] = {1.0f, 1.0f, 1.0f, 1.0f};
  const GLfloat position[] = {20.0f, 300.0f, 20.0f, 1.0f};
  glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT1, GL_POSITION, position);
  glEnable(GL_LIGHT0);
  const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT, white);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
  glMaterialfv(GL_FRONT, GL_SPECULAR, white);
  glEnable(GL_LIGHTING);
  glEnable(GL_COLOR_MATERIAL);
  glCullFace(GL_BACK);
  glEnable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  resizeViewport(width, height);
}

bool startGame(Game& game) {
  platform::showCursor(false);
  game.window.clientSize(game.clientWidth, game.clientHeight);
  initGl(game, game.clientWidth, game.clientHeight);
  startupStep("GL context");
  const uint64_t frequency = platform::performanceFrequency();
  game.timing.counterReciprocal = frequency ? 1.0 / double(frequency) : 0.0;
  if (!loadResources(game)) return false;
  buildScreens(game);
  createHoverFountain(game);
  startupStep("screens");
  setUpAudio(game);
  startupStep("audio and music");
  game.catalogue.dataRoot = game.folders.data;
  levelfiles::countCampaignLevels(game.catalogue);
  levelfiles::scanCustomLevels(game.catalogue, game.log);
  levelfiles::readProgress(game.catalogue);
  levelfiles::writeProgress(game.catalogue, 0);
  game.records = loadPlayerRecords(kRecordsFile, &game.log);
  fillLevelLists(game);
  fillResolutionList(game);
  startupStep("levels, progress and records");
  game.timing.logoEndMs = platform::ticksMs() + 4000;
  game.screenState = kLogoScreen;
  return true;
}

double framesPerSecondFor(uint64_t elapsedTicks, double counterReciprocal, double previous) {
  const double elapsedMs = double(elapsedTicks) * 1000.0 * counterReciprocal;
  // Two samples in the same counter tick give no rate; keep the last one.
  if (elapsedMs <= 0.0) return previous;
  return 1000.0 / elapsedMs;
}

void measureFrameRate(Game& game) {
  FrameTiming& t = game.timing;
  t.passEndCounter = platform::performanceCounter();
  t.framesPerSecond =
      framesPerSecondFor(t.passEndCounter - t.frameStartCounter, t.counterReciprocal,
                         t.framesPerSecond);
}

void beginPlayingFrame(Game& game) {
  FrameTiming& t = game.timing;
  t.frameStartCounter = platform::performanceCounter();
  t.frameTimeMs = platform::ticksMs();
  t.timeScale = timeScaleFor(t.framesPerSecond);
}

void idlePass(Game& game) {
  TimingReport& report = timingReport();
  reportStatus(game);
  // The custom list's pictures live only while it shows.
  if (game.screenState != kCustomGameScreen) releaseCustomPictures(game.customPictures);
  switch (game.screenState) {
    case kPlaying:
      releaseMenuPictures(game);
      releaseLogoPicture(game);
      playingFrame(game);
      // The memory benchmark reads the process's peak once play has gone on a while.
      if (report.enabled && ++report.playingFrames == 300) std::fprintf(stderr, "timing: 300 playing frames\n");
      break;
    case kMainMenu:
    case kNewGameScreen:
    case kCustomGameScreen:
    case kOptionsScreen:
    case kHighscoreScreen:
    case kNameEntryScreen:
    case kReplaysScreen: {
      const uint64_t start = platform::performanceCounter();
      releaseLogoPicture(game);
      if (!ensureMenuPictures(game)) {
        exitAction(game);
        break;
      }
      stopMenuSounds(game);
      render::drawMenuFrame(game.textures, game.fonts.font2, game.window, game.menuLayer,
                            [&game] {
                              drawScreen(game);
                              if (game.screenState == kCustomGameScreen) drawCustomPictures(game);
                            },
                            [&game] { drawMenuPointer(game); });
      if (report.enabled && !report.menuReported) {
        report.menuFrameMs.push_back(msBetween(start, platform::performanceCounter()));
        if (report.menuFrameMs.size() == 200) reportMenuScreen(game, report);
      }
      break;
    }
    case kLogoScreen:
      render::drawLogoPicture(game.textures, game.window, &game.logoImage);
      firstLogoFrameShown();
      // Unsigned difference, so the clock's wrap after 49 days does not matter.
      if (int32_t(platform::ticksMs() - game.timing.logoEndMs) > 0) game.screenState = kMainMenu;
      break;
    default:
      // State 5 is never entered; like any unknown value it only keeps the music going.
      break;
  }
}

int mainLoop(Game& game) {
  int code = 0;
  for (;;) {
    platform::Message message;
    if (platform::peekMessage(message)) {
      if (message.kind == platform::Message::Kind::Quit) {
        code = message.quitCode;
        break;
      }
      windowProcedure(game, message);
    } else {
      if (game.screenState != kLogoScreen) updateMusic(game);
      idlePass(game);
    }
    measureFrameRate(game);
  }
  game.quitting = true;
  // A level left by closing the window still keeps its replay.
  endRecordedRun(game);
  shutdownWindow(game);
  return code;
}

void shutdownWindow(Game& game) {
  shutDownAudio(game);
  game.window.destroy();
}

}  // namespace shell

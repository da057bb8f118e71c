#include "shell/app.h"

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
#include "shell/screen_table.h"
#include "shell/startup_timing.h"
#include "shell/name_entry_screen.h"
#include "shell/options_screen.h"
#include "render/view_setup.h"
#include "shell/status_lines.h"

#if __has_include("logo_digest.h")
#include "logo_digest.h"
#endif

namespace shell {
namespace {

// The median of the screen's 200 frames; with every menu asked for, on to the next
// screen of the table that the main menu opens, the way its button goes there.
void reportMenuScreen(Game& game, TimingReport& report) {
  std::vector<double>& v = report.menuFrameMs;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  std::fprintf(stderr, "timing: menu frame median %.3f ms %s\n", v[v.size() / 2], currentScreen(game).name);
  v.clear();
  report.menuReported = true;
  if (!report.everyMenu) return;
  report.menuReported = false;
  int next = screenIndexOf(game) + 1;
  while (next < kScreenCount && screenRow(next)->open == nullptr) ++next;
  if (next < kScreenCount) {
    screenRow(next)->open(game);
  } else {
    std::fprintf(stderr, "timing: every menu screen measured\n");
    report.menuReported = true;
  }
  std::fflush(stderr);
}

}  // namespace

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

bool createGameWindow(Game& game, const char* title, int width, int height, bool fullscreen) {
  return game.window.create(title, width, height, fullscreen);
}

void initGl(Game& game, int width, int height) {
  game.window.createGlContext();
  render::setUpGlState(width, height);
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

void idlePass(Game& game) {
  TimingReport& report = timingReport();
  const Screen& screen = currentScreen(game);
  reportStatus(game, screen.name);
  const uint64_t start = platform::performanceCounter();
  screen.frame(game);
  // The memory benchmark reads the process's peak once play has gone on a while.
  if (screen.scene) {
    if (report.enabled && ++report.playingFrames == 300) std::fprintf(stderr, "timing: 300 playing frames\n");
  } else if (screen.draw != noScreenWork && report.enabled && !report.menuReported) {
    report.menuFrameMs.push_back(msBetween(start, platform::performanceCounter()));
    if (report.menuFrameMs.size() == 200) reportMenuScreen(game, report);
  }
}

int mainLoop(Game& game) {
  int code = 0;
  applyScreenChange(game);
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
      pollOnline(game);
      idlePass(game);
    }
    applyScreenChange(game);
    measureFrameRate(game);
  }
  game.quitting = true;
  // A level left by closing the window still keeps its replay.
  endRecordedRun(game);
  shutdownWindow(game);
  return code;
}

void shutdownWindow(Game& game) {
  shutDownOnline(game);
  shutDownAudio(game);
  game.window.destroy();
}

}  // namespace shell

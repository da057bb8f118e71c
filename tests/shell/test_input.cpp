// The window procedure on a real Game: ESC in every state, camera keys and their
// limits, the HUD camera buttons, edge scrolling, and the frame-rate arithmetic.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "online/client.h"
#include "shell/app.h"
#include "shell/custom_game_screen.h"
#include "shell/game.h"
#include "shell/online_maps.h"
#include "shell/screen_table.h"

namespace {

using platform::Message;
using Kind = platform::Message::Kind;

Message key(int vk, Kind kind = Kind::KeyDown) {
  Message m;
  m.kind = kind;
  m.key = vk;
  return m;
}

Message mouse(Kind kind, int x, int y) {
  Message m;
  m.kind = kind;
  m.x = x;
  m.y = y;
  return m;
}

// Takes what the procedure queued: the quit code, or -1 when nothing was posted.
int postedQuit() {
  Message m;
  while (platform::peekMessage(m)) {
    if (m.kind == Kind::Quit) return m.quitCode;
  }
  return -1;
}

class ShellInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::setMessageBoxesShown(false);
    window_ = new platform::Window;
    ASSERT_TRUE(window_->create("shell test", 64, 64, false));
    ASSERT_TRUE(window_->createGlContext());
  }
  static void TearDownTestSuite() {
    delete window_;
    window_ = nullptr;
  }
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("korvana_shell_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    game_ = std::make_unique<shell::Game>();
    game_->log.openLog(dir_ / "log.txt", "%s", shell::kLogHeader);
    postedQuit();  // nothing left over from an earlier case
  }
  void TearDown() override {
    game_.reset();
    std::filesystem::remove_all(dir_);
  }
  void send(const Message& m) { shell::windowProcedure(*game_, m); }

  static inline platform::Window* window_ = nullptr;
  std::filesystem::path dir_;
  std::unique_ptr<shell::Game> game_;
};

TEST_F(ShellInput, EscapeLeadsFromEveryStateWhereItShould) {
  struct Case {
    int state;
    bool custom;
    int expected;
  };
  const Case cases[] = {
      {shell::kLogoScreen, false, shell::kMainMenu},
      {shell::kNewGameScreen, false, shell::kMainMenu},
      {shell::kCustomGameScreen, false, shell::kMainMenu},
      {shell::kOptionsScreen, false, shell::kMainMenu},
      {shell::kUnusedScreen, false, shell::kMainMenu},
      {shell::kHighscoreScreen, false, shell::kMainMenu},
      {shell::kNameEntryScreen, false, shell::kMainMenu},
      {shell::kPlaying, true, shell::kPlaying},
      {shell::kPlaying, false, shell::kPlaying},
  };
  for (const Case& c : cases) {
    game_->screenState = c.state;
    game_->world.customMode = c.custom;
    game_->world.bannerUntil = 0;
    game_->overlays.shown = shell::PlayOverlay::None;
    send(key(platform::vk::Escape));
    EXPECT_EQ(game_->screenState, c.expected) << "from state " << c.state;
    EXPECT_EQ(postedQuit(), -1) << "from state " << c.state;
    if (c.state == shell::kPlaying) {
      // Play holds still under the pause menu; the world (and its recording) is untouched,
      // and ESC again resumes.
      EXPECT_EQ(game_->overlays.shown, shell::PlayOverlay::Pause);
      EXPECT_TRUE(game_->playClock.held);
      EXPECT_EQ(game_->world.bannerUntil, 0u);
      send(key(platform::vk::Escape));
      EXPECT_EQ(game_->overlays.shown, shell::PlayOverlay::None);
      EXPECT_FALSE(game_->playClock.held);
      EXPECT_EQ(game_->screenState, shell::kPlaying);
    }
  }
  EXPECT_TRUE(game_->log.isOpen());
}

// The table of screens: a whole row for every index, every screen state's row found
// through it, Escape from each row landing on a row of the table, and each screen the
// main menu opens (what the menu benchmark walks) opened on its own row. Leaving and
// entering run once per change, between passes.
TEST_F(ShellInput, EveryScreenHasARowAndEscapeLandsOnOne) {
  std::vector<std::string> names;
  for (int i = 0; i < shell::kScreenCount; ++i) {
    const shell::Screen* row = shell::screenRow(i);
    ASSERT_NE(row, nullptr) << "row " << i;
    ASSERT_NE(row->name, nullptr) << "row " << i;
    EXPECT_TRUE(row->enter && row->leave && row->frame && row->draw && row->key && row->pointer && row->click &&
                row->escape)
        << row->name;
    EXPECT_EQ(std::count(names.begin(), names.end(), row->name), 0) << row->name;
    names.push_back(row->name);
  }
  EXPECT_EQ(shell::screenRow(shell::kScreenCount), nullptr);
  EXPECT_EQ(shell::screenRow(-1), nullptr);
  for (int i = 0; i < shell::kScreenCount; ++i) {
    game_ = std::make_unique<shell::Game>();
    if (i == shell::kReplayViewerScreen) {
      // A replay watched from the Replays screen: Escape goes back there.
      game_->screenState = shell::kPlaying;
      game_->replays.watch.active = true;
      game_->replays.watch.back = shell::WatchReturn::ReplaysScreen;
      game_->replays.watch.savedWorld = game_->world;
    } else {
      game_->screenState = i;
    }
    ASSERT_EQ(shell::screenIndexOf(*game_), i);
    EXPECT_EQ(&shell::currentScreen(*game_), shell::screenRow(i));
    send(key(platform::vk::Escape));
    postedQuit();
    const int landed = shell::screenIndexOf(*game_);
    EXPECT_NE(shell::screenRow(landed), nullptr) << "Escape from " << shell::screenRow(i)->name;
    EXPECT_EQ(landed, game_->screenState == shell::kPlaying && game_->replays.watch.active
                          ? shell::kReplayViewerScreen
                          : game_->screenState)
        << shell::screenRow(i)->name;
  }
  for (int i = 0; i < shell::kScreenCount; ++i) {
    const shell::Screen* row = shell::screenRow(i);
    if (row->open == nullptr) continue;
    game_ = std::make_unique<shell::Game>();
    game_->screenState = shell::kMainMenu;
    row->open(*game_);
    EXPECT_EQ(shell::screenIndexOf(*game_), i) << row->name;
  }
  // An unknown state gets the unused state's row, as it always drew nothing.
  game_->screenState = 42;
  EXPECT_EQ(&shell::currentScreen(*game_), shell::screenRow(shell::kUnusedScreen));
  // The change takes effect between passes, once.
  game_->screenState = shell::kOptionsScreen;
  shell::applyScreenChange(*game_);
  EXPECT_EQ(game_->enteredScreen, shell::kOptionsScreen);
  shell::goToScreen(*game_, shell::kHighscoreScreen);
  EXPECT_EQ(game_->enteredScreen, shell::kOptionsScreen);
  shell::applyScreenChange(*game_);
  EXPECT_EQ(game_->enteredScreen, shell::kHighscoreScreen);
}

TEST_F(ShellInput, EscapeOnTheMainMenuClosesTheLogAndQuitsWithZero) {
  game_->screenState = shell::kMainMenu;
  send(key(platform::vk::Escape));
  EXPECT_EQ(postedQuit(), 0);
  EXPECT_FALSE(game_->log.isOpen());
  EXPECT_EQ(game_->screenState, shell::kMainMenu);
}

TEST_F(ShellInput, ClosingTheWindowClosesTheLogAndQuits) {
  game_->screenState = shell::kPlaying;
  Message m;
  m.kind = Kind::Close;
  send(m);
  EXPECT_EQ(postedQuit(), 0);
  EXPECT_FALSE(game_->log.isOpen());
}

// A held arrow key moves the camera on every frame by the frame's share (1.5 degrees or
// a quarter height step per 1/50 s), not by key repeats; its release stops it.
TEST_F(ShellInput, HeldArrowKeysTurnAndRaiseTheCameraEveryFrameWithinTheirLimits) {
  struct Case {
    int vk;
    float angle, height;
    float expectAngle, expectHeight;
  };
  const Case cases[] = {
      {platform::vk::Left, 100.0f, 0.0f, 101.5f, 0.0f},
      {platform::vk::Left, 359.5f, 0.0f, 1.0f, 0.0f},     // past 360 goes on from 0
      {platform::vk::Right, 1.5f, 0.0f, 0.0f, 0.0f},
      {platform::vk::Right, 1.0f, 0.0f, 359.5f, 0.0f},    // below 0 goes on from 360
      {platform::vk::Up, 0.0f, 0.0f, 0.0f, 0.0f},         // already at the top
      {platform::vk::Up, 0.0f, 0.1f, 0.0f, 0.0f},         // stops at 0
      {platform::vk::Down, 0.0f, 15.0f, 0.0f, 15.0f},     // stops at 15
      {platform::vk::Down, 0.0f, 14.5f, 0.0f, 14.75f},
  };
  game_->timing.framesPerSecond = 50.0;
  for (const Case& c : cases) {
    game_->world.camera.angle = c.angle;
    game_->world.camera.heightFactor = c.height;
    send(key(c.vk));
    EXPECT_FLOAT_EQ(game_->world.camera.angle, c.angle) << "the key itself moves nothing";
    shell::moveCameraByKeys(*game_);
    EXPECT_FLOAT_EQ(game_->world.camera.angle, c.expectAngle) << "key " << c.vk << " at " << c.angle;
    EXPECT_FLOAT_EQ(game_->world.camera.heightFactor, c.expectHeight) << "key " << c.vk;
    send(key(c.vk, Kind::KeyUp));
    shell::moveCameraByKeys(*game_);
    EXPECT_FLOAT_EQ(game_->world.camera.angle, c.expectAngle) << "released, it stays";
  }
  // At 100 frames a second each frame moves half as far.
  game_->timing.framesPerSecond = 100.0;
  game_->world.camera.angle = 10.0f;
  send(key(platform::vk::Left));
  for (int i = 0; i < 4; ++i) shell::moveCameraByKeys(*game_);
  send(key(platform::vk::Left, Kind::KeyUp));
  EXPECT_FLOAT_EQ(game_->world.camera.angle, 13.0f);
}

TEST_F(ShellInput, ShiftIsHeldBetweenItsKeyDownAndKeyUp) {
  send(key(platform::vk::Shift));
  EXPECT_EQ(game_->input.shiftHeld, 1);
  send(key(platform::vk::LetterA, Kind::KeyUp));
  EXPECT_EQ(game_->input.shiftHeld, 1);
  send(key(platform::vk::Shift, Kind::KeyUp));
  EXPECT_EQ(game_->input.shiftHeld, 0);
}

TEST_F(ShellInput, HudCameraButtonsHaveStrictEdges) {
  struct Case {
    int vx, vy, button;
  };
  const Case cases[] = {
      {684, 8, 0},  {714, 34, 0}, {683, 20, -1}, {715, 20, -1}, {700, 7, -1}, {700, 35, -1},
      {751, 20, 1}, {779, 20, 1}, {750, 20, -1}, {815, 20, 2},  {841, 20, 2}, {842, 20, -1},
      {879, 20, 3}, {907, 20, 3}, {908, 20, -1}, {730, 20, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell::hudCameraButtonAt(c.vx, c.vy), c.button) << c.vx << "," << c.vy;
  }
}

TEST_F(ShellInput, LeftReleaseOnACameraButtonSetsTheOrbitDistanceOnTheOptionsScreenSize) {
  game_->options.width = 800;
  game_->options.height = 600;
  game_->screenState = shell::kPlaying;
  struct Case {
    int x, y;
    int16_t distance;
  };
  // 800 x 600 pixels scale to the 1024 x 768 virtual screen, truncated.
  const Case cases[] = {{547, 15, 30}, {598, 15, 20}, {648, 15, 10}, {698, 15, 1}, {400, 15, 1},
                        {547, 30, 1}};
  for (const Case& c : cases) {
    send(mouse(Kind::LeftDown, c.x, c.y));
    EXPECT_EQ(game_->input.leftButtonHeld, 1);
    send(mouse(Kind::LeftUp, c.x, c.y));
    EXPECT_EQ(game_->world.camera.distance, c.distance) << c.x << "," << c.y;
    EXPECT_EQ(game_->input.leftButtonHeld, 0);
    EXPECT_EQ(game_->input.mouseX, c.x);
    EXPECT_EQ(game_->input.widgetMouseY, c.y);
  }
}

TEST_F(ShellInput, RightReleaseMovesOnlyThePickingPosition) {
  send(mouse(Kind::MouseMove, 10, 20));
  send(mouse(Kind::RightUp, 30, 40));
  EXPECT_EQ(game_->input.mouseX, 30);
  EXPECT_EQ(game_->input.mouseY, 40);
  EXPECT_EQ(game_->input.widgetMouseX, 10);
  EXPECT_EQ(game_->input.widgetMouseY, 20);
}

// A right press that moves a few pixels pans the view (in the orbit and the overview)
// and turns no arrow; one that stays put is the backward click it always was; Tab and
// the pan stay within their bounds.
TEST_F(ShellInput, RightDragPansAndAStillRightPressStaysAClick) {
  game_->screenState = shell::kPlaying;
  for (bool overview : {false, true}) {
    game_->world.camera = gameplay::OrbitCamera{};
    game_->world.camera.overview = overview;
    send(mouse(Kind::RightDown, 200, 200));
    send(mouse(Kind::MouseMove, 202, 201));
    EXPECT_FALSE(game_->input.rightDragging) << "two pixels are still a click";
    for (int x = 210; x <= 600; x += 30) send(mouse(Kind::MouseMove, x, 260));
    EXPECT_TRUE(game_->input.rightDragging);
    EXPECT_NE(game_->world.camera.panX, 0.0f) << "overview " << overview;
    EXPECT_LE(std::abs(game_->world.camera.panX), shell::kMaxPan);
    EXPECT_LE(std::abs(game_->world.camera.panZ), shell::kMaxPan);
    send(mouse(Kind::RightUp, 600, 260));
    EXPECT_FALSE(game_->input.rightHeld);
    EXPECT_TRUE(game_->pendingClicks.empty()) << "a drag turned an arrow";
  }
  const bool before = game_->world.camera.overview;
  send(key(platform::vk::Tab));
  EXPECT_NE(game_->world.camera.overview, before);
}

TEST_F(ShellInput, EdgeScrollingTurnsAndRaisesAtTheScreenEdgesUnlessTheBannerShows) {
  game_->timing.framesPerSecond = 25.0;  // 50 / 25: twice the per-frame step
  struct Case {
    int x, y;
    bool banner;
    float angle, height, expectAngle, expectHeight;
  };
  const Case cases[] = {
      {0, 0, false, 10.0f, 0.0f, 13.0f, 0.0f},       // top-left: turns, already at the top
      {0, 0, false, 10.0f, 1.0f, 13.0f, 0.5f},
      {1023, 767, false, 10.0f, 15.4f, 7.0f, 15.9f},  // edge scrolling stops only past 15.5
      {1023, 767, false, 1.0f, 15.5f, 360.0f, 15.5f},
      {512, 384, false, 10.0f, 3.0f, 10.0f, 3.0f},
      {0, 0, true, 10.0f, 3.0f, 10.0f, 3.0f},
  };
  for (const Case& c : cases) {
    game_->input.mouseX = c.x;
    game_->input.mouseY = c.y;
    game_->world.bannerUntil = c.banner ? platform::ticksMs() + 100000 : 0;
    game_->world.camera.angle = c.angle;
    game_->world.camera.heightFactor = c.height;
    shell::edgeScroll(*game_);
    EXPECT_FLOAT_EQ(game_->world.camera.angle, c.expectAngle) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(game_->world.camera.heightFactor, c.expectHeight) << c.x << "," << c.y;
  }
}

TEST(FrameTiming, TimeScaleFollowsTheMeasuredRate) {
  const double reciprocal = 1.0 / 1e9;  // a nanosecond counter
  struct Case {
    uint64_t ticks;
    double fps;
    float timeScale;
  };
  const Case cases[] = {{uint64_t(1e9 / 70), 70.0, 1.0f},
                        {uint64_t(1e9 / 35), 35.0, 2.0f},
                        {uint64_t(1e9 / 140), 140.0, 0.5f},
                        {uint64_t(10e9), 0.1, 70.0f}};  // after a long stay in the menus: a second a frame at most
  for (const Case& c : cases) {
    const double fps = shell::framesPerSecondFor(c.ticks, reciprocal, 60.0);
    EXPECT_NEAR(fps, c.fps, c.fps * 1e-6);
    EXPECT_NEAR(shell::timeScaleFor(fps), c.timeScale, c.timeScale * 1e-5);
  }
  // Two samples within one counter tick give no rate: the last one stands.
  EXPECT_DOUBLE_EQ(shell::framesPerSecondFor(0, reciprocal, 61.0), 61.0);
}

}  // namespace

namespace {

// SDL key codes arrive as the virtual-key values the game logic was written against.
TEST(PlatformKeys, SdlKeysMapOntoVirtualKeys) {
  const struct {
    int sdl, vk;
  } kCases[] = {
      {SDLK_BACKSPACE, 0x08}, {SDLK_LSHIFT, 0x10}, {SDLK_RSHIFT, 0x10}, {SDLK_ESCAPE, 0x1B},
      {SDLK_SPACE, 0x20},     {SDLK_LEFT, 0x25},   {SDLK_UP, 0x26},     {SDLK_RIGHT, 0x27},
      {SDLK_DOWN, 0x28},      {SDLK_0, 0x30},      {SDLK_9, 0x39},      {SDLK_a, 0x41},
      {SDLK_m, 0x4D},         {SDLK_z, 0x5A},      {SDLK_KP_0, 0x60},   {SDLK_KP_1, 0x61},
      {SDLK_KP_5, 0x65},      {SDLK_KP_9, 0x69},   {SDLK_CAPSLOCK, 0x14},
      // the menus' and the replay viewer's keys
      {SDLK_TAB, 0x09},       {SDLK_PAGEUP, 0x21}, {SDLK_PAGEDOWN, 0x22}, {SDLK_END, 0x23},
      {SDLK_HOME, 0x24},      {SDLK_DELETE, 0x2E}, {SDLK_PERIOD, 0xBE},   {SDLK_KP_PERIOD, 0xBE},
      {SDLK_F1, 0},           {SDLK_MINUS, 0},     {SDLK_KP_PLUS, 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(platform::virtualKeyFromSdl(c.sdl), c.vk) << SDL_GetKeyName(c.sdl);
}

TEST(PlatformFiles, ListsRegularFilesOfOneExtensionSortedByName) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("korvana_list_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "sub.lvx");
  for (const char* name : {"b.lvx", "a.lvx", "C.LVX", "notes.txt", ".lvx", "x.lvx.bak"}) {
    std::ofstream(dir / name) << "x";
  }
  EXPECT_EQ(platform::listFiles(dir, ".lvx"), (std::vector<std::string>{"C.LVX", "a.lvx", "b.lvx"}));
  EXPECT_TRUE(platform::listFiles(dir / "missing", ".lvx").empty());
  std::filesystem::remove_all(dir);
}

// The custom game screen's two tabs: O switches, the list keys move the shown list only,
// the Online rows carry the mark for maps already there, and a saved download is chosen
// and marked in My maps (the player's marks kept) with the tab back on My maps. A failed
// download changes nothing but the note.
TEST_F(ShellInput, CustomGameTabsSwitchWithOAndASavedMapIsChosenInMyMaps) {
  // No host anywhere but a closed loopback port: O asks it for the list and gets nothing.
  ::setenv("KORVANA_WEB_HOST", "http://127.0.0.1:1", 1);
  game_->catalogue.root = dir_;
  std::filesystem::create_directories(dir_ / "levels");
  for (const char* name : {"a.lvx", "c.lvx"}) std::ofstream(dir_ / "levels" / name) << name;
  levelfiles::scanCustomLevels(game_->catalogue, game_->log);
  shell::buildCustomGameScreen(*game_);
  shell::fillCustomList(*game_);
  game_->screenState = shell::kCustomGameScreen;
  menu::MenuScreens& m = game_->menu;
  m.customList.select(0);
  m.customList.marks[1] = 1;  // c.lvx, marked by the player

  online::ClientEvent list;
  list.kind = online::ClientEventKind::MapList;
  list.loaded = true;
  for (int id = 1; id <= 3; ++id) {
    online::PublishedMap p;
    p.id = id;
    p.title = id == 2 ? "B \xC3\xA9t\xC3\xA9" : "Map " + std::to_string(id);
    p.author = "Ann";
    p.digest = std::string(40, char('0' + id));
    p.plays = id - 1;
    list.maps.push_back(p);
    list.mapHere.push_back(id == 3);
  }
  shell::applyMapListEvent(*game_, list);
  ASSERT_EQ(m.onlineList.items.size(), 3u);
  EXPECT_EQ(m.onlineList.items[0].shown, "Map 1 by Ann");
  EXPECT_EQ(m.onlineList.items[1].shown, "B ?t? by Ann");
  EXPECT_EQ(m.onlineList.items[2].shown, std::string(1, menu::kMarkCharacter) + " Map 3 by Ann");
  EXPECT_EQ(m.onlineList.items[1].right, "1 play");
  EXPECT_EQ(m.onlineList.items[2].right, "2 plays");

  send(key(platform::vk::LetterA + ('O' - 'A')));
  EXPECT_TRUE(m.customOnline);
  send(key(platform::vk::Down));
  send(key(platform::vk::Down));
  EXPECT_EQ(m.onlineList.selected, 2);
  EXPECT_EQ(m.customList.selected, 0);
  send(key(platform::vk::Space));  // no marks on the Online rows
  EXPECT_EQ(m.onlineList.countMarked(), 0);
  send(key(platform::vk::LetterA + ('O' - 'A')));
  EXPECT_FALSE(m.customOnline);
  send(key(platform::vk::Down));
  EXPECT_EQ(m.customList.selected, 1);
  EXPECT_EQ(m.onlineList.selected, 2);
  send(key(platform::vk::LetterA + ('O' - 'A')));
  ASSERT_TRUE(m.customOnline);

  online::ClientEvent failed;
  failed.kind = online::ClientEventKind::MapFile;
  failed.map = list.maps[0];
  failed.reason = "the download was damaged";
  shell::applyMapFileEvent(*game_, failed);
  EXPECT_TRUE(m.customOnline);
  EXPECT_EQ(game_->onlineMaps.note, "Not saved: the download was damaged");
  EXPECT_EQ(m.customList.items.size(), 2u);

  // The download landed as b.lvx: between the two, chosen and marked, c.lvx still marked.
  std::ofstream(dir_ / "levels" / "b.lvx") << "b";
  online::ClientEvent saved = failed;
  saved.reason.clear();
  saved.savedMap = dir_ / "levels" / "b.lvx";
  shell::applyMapFileEvent(*game_, saved);
  EXPECT_FALSE(m.customOnline);
  ASSERT_EQ(m.customList.items.size(), 3u);
  EXPECT_EQ(m.customList.selected, 1);
  EXPECT_EQ(m.customList.items[1].text, "b.lvx");
  EXPECT_TRUE(m.customList.isMarked(1));
  EXPECT_TRUE(m.customList.isMarked(2));
  EXPECT_FALSE(m.customList.isMarked(0));
  EXPECT_EQ(m.onlineList.items[0].shown, std::string(1, menu::kMarkCharacter) + " Map 1 by Ann");
  if (game_->onlineClient) game_->onlineClient->stop();
  ::unsetenv("KORVANA_WEB_HOST");
}

}  // namespace

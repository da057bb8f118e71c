// The screens' click dispatch and button actions on a real game context (only the
// resolution change opens a window). Each test runs in a fresh folder, where Set writes kv.cfg.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "levelfiles/catalogue.h"
#include "levelfiles/dpack.h"
#include "levelfiles/map_file.h"
#include "menu/screens.h"
#include "platform/platform.h"
#include "shell/game.h"
#include "shell/options.h"
#include "shell/options_screen.h"
#include "shell/screens.h"

namespace fs = std::filesystem;

namespace {

class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("korvana-menu-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "levels");
    previous_ = fs::current_path();
    fs::current_path(dir_);  // the options file lives in the working folder
    game_ = std::make_unique<shell::Game>();
    g().options = shell::defaultOptions();
    g().catalogue.root = dir_;
    g().catalogue.campaignList = {"level1"};
    g().catalogue.customList = {"a.lvx", "b.lvx"};
    g().fonts.font4.size = 5.0f;  // as loadFont leaves it; button sizes follow it
    shell::buildScreens(g());
    shell::fillLevelLists(g());
    g().menu.resolutionList.addItem("1024 x 768");
    g().menu.resolutionList.addItem("800 x 600");
    g().screenState = shell::kMainMenu;
  }
  void TearDown() override {
    game_.reset();
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  shell::Game& g() { return *game_; }
  menu::MenuScreens& m() { return game_->menu; }

  // A left-button release at a virtual-screen point (the window is 1024 x 768).
  void clickAt(int x, int y) {
    g().input.widgetMouseX = static_cast<int16_t>(x);
    g().input.widgetMouseY = static_cast<int16_t>(y);
    g().input.leftButtonHeld = 0;
    shell::clickScreen(g());
  }
  void click(const menu::Button& b) { clickAt(b.x + b.width / 2, b.y + b.height / 2); }
  void click(const menu::CheckBox& box) { clickAt(box.x + 8, box.y + 8); }

  std::string optionsFile() const {
    std::ifstream in(dir_ / "kv.cfg", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_, previous_;
  std::unique_ptr<shell::Game> game_;
};

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

}  // namespace

TEST_F(Screens, StartUpState) {
  EXPECT_EQ(g().world.difficulty, 2);
  EXPECT_EQ(m().difficultyBoxes[1].ticked, 1);
  EXPECT_EQ(m().difficultyBoxes[0].ticked + m().difficultyBoxes[2].ticked, 0);
  // The camera rows say what each camera shows, in the order of the distances 30, 20, 10, 1.
  ASSERT_EQ(m().cameraList.items.size(), 4u);
  const char* names[] = {"far", "middle", "near", "overhead"};
  for (size_t row = 0; row < 4; ++row) EXPECT_EQ(m().cameraList.items[row].text, names[row]) << row;
  EXPECT_EQ(m().campaignList.items.size(), 1u);
  EXPECT_EQ(m().customList.items[1].text, "b.lvx");
  // The seven main menu buttons are drawn at 0.85 of the full size, centred.
  EXPECT_EQ(m().newGame.width, 365);
  EXPECT_EQ(m().newGame.x + m().newGame.width / 2, 512);
  EXPECT_EQ(m().newGamePlay.height, 56);
}

TEST_F(Screens, OptionsLoadThenSetWritesTheChoices) {
  g().options.cameraSetting = 20;
  g().options.music = 0;
  g().options.resolutionIndex = 0;
  click(m().options);
  ASSERT_EQ(g().screenState, shell::kOptionsScreen);
  EXPECT_EQ(m().musicBox.ticked, 0);
  EXPECT_EQ(m().soundBox.ticked, 1);
  EXPECT_EQ(m().particlesBox.ticked, 1);
  EXPECT_EQ(m().cameraList.selected, 1);
  EXPECT_EQ(m().resolutionList.selected, 0);
  clickAt(m().particlesBox.label.x + 20, m().particlesBox.y + 8);  // the label toggles too
  EXPECT_EQ(m().particlesBox.ticked, 0);
  m().cameraList.selected = 2;  // camera 3
  m().nameField.setText("Bo");
  click(m().optionsSet);
  EXPECT_EQ(g().screenState, shell::kMainMenu);
  EXPECT_EQ(g().options.cameraSetting, 10);
  EXPECT_EQ(g().world.cameraSetting, 10);
  EXPECT_EQ(g().options.particles, 0);
  EXPECT_EQ(optionsFile(), bytes({0x00, 0x04, 0x00, 0x03, 0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                  0x02, 0x00, 'B', 'o'}));
}

TEST_F(Screens, CameraValuesWithoutARowKeepTheSelection) {
  struct Case { int16_t setting; int16_t before; int16_t shown; int16_t saved; };
  const Case cases[] = {{30, 3, 0, 30}, {1, 0, 3, 1}, {15, 2, 2, 10}, {0, -1, -1, 0}};
  for (const auto& c : cases) {
    g().screenState = shell::kMainMenu;
    g().options.cameraSetting = c.setting;
    m().cameraList.selected = c.before;
    click(m().options);
    EXPECT_EQ(m().cameraList.selected, c.shown) << c.setting;
    click(m().optionsSet);
    EXPECT_EQ(g().options.cameraSetting, c.saved) << c.setting;
  }
}

TEST_F(Screens, BackOnTheOptionsScreenDiscardsChanges) {
  click(m().options);
  click(m().musicBox);
  EXPECT_EQ(m().musicBox.ticked, 0);
  m().cameraList.selected = 3;
  click(m().optionsBack);
  EXPECT_EQ(g().screenState, shell::kMainMenu);
  EXPECT_EQ(g().options.music, 1);
  EXPECT_EQ(g().options.cameraSetting, 30);
  EXPECT_FALSE(fs::exists(dir_ / "kv.cfg"));
  click(m().options);
  EXPECT_EQ(m().musicBox.ticked, 1);
  EXPECT_EQ(m().cameraList.selected, 0);
}

TEST_F(Screens, SetWithAnUnusableResolutionLineKeepsTheDisplay) {
  // Index 5 names no line of the list: nothing to switch to, and no window is touched.
  g().options.resolutionIndex = 1;
  click(m().options);
  m().resolutionList.selected = 5;
  click(m().optionsSet);
  EXPECT_EQ(g().options.width, 1024);
  EXPECT_EQ(g().options.height, 768);
  EXPECT_EQ(g().options.resolutionIndex, 5);
}

// The list follows the display, so a stored line number may name another size by now: the
// screen opens on the line of the size in use, and Set on it switches nothing.
TEST_F(Screens, OptionsOpenOnTheLineOfTheSizeInUse) {
  g().options.width = 800;
  g().options.height = 600;
  g().options.resolutionIndex = 0;  // "1024 x 768" in this list
  // By call, not by click: the pointer maps through the stored size while no window is open.
  shell::openOptionsScreen(g());
  EXPECT_EQ(m().resolutionList.selected, 1);
  shell::applyOptions(g());
  EXPECT_EQ(g().options.width, 800);
  EXPECT_EQ(g().options.height, 600);
  EXPECT_EQ(g().options.resolutionIndex, 1);
}

TEST_F(Screens, DifficultyBoxesAndNewGame) {
  click(m().newGame);
  ASSERT_EQ(g().screenState, shell::kNewGameScreen);
  click(m().difficultyBoxes[2]);
  EXPECT_EQ(g().world.difficulty, 3);
  click(m().difficultyBoxes[0]);
  EXPECT_EQ(g().world.difficulty, 1);
  EXPECT_EQ(m().difficultyBoxes[2].ticked, 0);
  click(m().newGameBack);
  // A custom Play without marks sets the hard difficulty and does nothing else.
  click(m().customGame);
  click(m().customPlay);
  EXPECT_EQ(g().screenState, shell::kCustomGameScreen);
  EXPECT_EQ(g().world.difficulty, 3);
  click(m().customBack);
  click(m().newGame);  // re-derived from the ticked box
  EXPECT_EQ(g().world.difficulty, 1);
}

TEST_F(Screens, PlayActionsThatCannotStart) {
  click(m().newGame);
  m().campaignList.selected = -1;  // the list opens on a level; nothing selected now
  click(m().newGamePlay);
  EXPECT_EQ(g().screenState, shell::kNewGameScreen);
  m().campaignList.selected = 0;  // "level1", but there is no archive
  click(m().newGamePlay);
  EXPECT_EQ(g().screenState, shell::kNameEntryScreen);

  g().screenState = shell::kCustomGameScreen;
  clickAt(400, 250 + 8);  // mark "a.lvx", which does not exist
  EXPECT_EQ(m().customList.countMarked(), 1);
  click(m().customPlay);
  EXPECT_EQ(g().screenState, shell::kCustomGameScreen);
  EXPECT_EQ(g().world.customMarked, std::vector<std::string>{"a.lvx"});
}

TEST_F(Screens, NameEntryKeysSendAndMenu) {
  g().screenState = shell::kNameEntryScreen;
  g().input.shiftHeld = 1;
  shell::nameFieldKeyDown(g(), 'A');
  g().input.shiftHeld = 0;
  shell::nameFieldKeyDown(g(), 'N');
  shell::nameFieldKeyDown(g(), 0x67);
  shell::nameFieldKeyDown(g(), 0x1B);
  shell::nameFieldKeyDown(g(), -5);
  shell::nameFieldKeyDown(g(), 0x10041);
  EXPECT_EQ(m().nameField.text, "An7");
  m().nameField.setText("");
  click(m().nameSend);  // empty: nothing is sent or saved, and the screen says why
  EXPECT_EQ(g().screenState, shell::kNameEntryScreen);
  EXPECT_FALSE(fs::exists(dir_ / "kv.cfg"));
  EXPECT_EQ(m().nameNote, "Type your name first");
  click(m().nameMenu);
  EXPECT_EQ(g().screenState, shell::kMainMenu);
}

TEST_F(Screens, CampaignListFollowsTheCatalogue) {
  m().campaignList.selected = 0;
  shell::fillLevelLists(g());  // unchanged catalogue: the selection stays
  EXPECT_EQ(m().campaignList.selected, 0);
  g().catalogue.campaignList = {"level1", "level2", "level3"};
  shell::fillLevelLists(g());
  ASSERT_EQ(m().campaignList.items.size(), 3u);
  EXPECT_EQ(m().campaignList.items[2].text, "level3");
  EXPECT_EQ(m().campaignList.selected, -1);
  // A progress re-read (after a won level) refills the list even with the same items:
  // the old selection must not start a level by itself.
  g().catalogue.campaignList = {"level1"};
  shell::fillLevelLists(g());
  m().campaignList.selected = 0;
  levelfiles::readProgress(g().catalogue);
  ASSERT_EQ(g().catalogue.campaignList, std::vector<std::string>{"level1"});
  g().screenState = shell::kNewGameScreen;
  click(m().newGamePlay);
  EXPECT_EQ(g().screenState, shell::kNewGameScreen);
  shell::fillLevelLists(g());
  EXPECT_EQ(m().campaignList.selected, -1);
}

// Rows show the levels' names; Play still starts the level the row's number names.
TEST_F(Screens, CampaignRowsShowNamesAndPlayTheirLevel) {
  std::vector<uint8_t> map;
  ASSERT_EQ(levelfiles::deflateMemory(levelfiles::serializeMapData(levelfiles::MapData{}), map), 0);
  ASSERT_TRUE(levelfiles::writePack(dir_ / "levels/levels.lev",
                                    {{"First Arrow", "level1", map}, {"", "level2", map}, {"The Yard", "level3", map}}));
  std::ofstream(dir_ / "level", std::ios::binary) << levelfiles::progressDigest(3);
  levelfiles::countCampaignLevels(g().catalogue);
  levelfiles::readProgress(g().catalogue);
  shell::fillLevelLists(g());
  ASSERT_EQ(m().campaignList.items.size(), 3u);
  EXPECT_EQ(m().campaignList.items[0].text, "level1  First Arrow");
  EXPECT_EQ(m().campaignList.items[1].text, "level2");
  EXPECT_EQ(m().campaignList.items[2].text, "level3  The Yard");
  g().screenState = shell::kNewGameScreen;
  m().campaignList.selected = 2;
  click(m().newGamePlay);
  EXPECT_EQ(g().screenState, shell::kPlaying);
  EXPECT_EQ(g().world.campaignLevel, 3);
  EXPECT_EQ(g().world.bannerText, "Level 3");
}

TEST_F(Screens, ResolutionChangeKeepsWindowAndFileInStep) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display";
  platform::setMessageBoxesShown(false);
  ASSERT_TRUE(g().window.create("menu test", 1024, 768, false));
  ASSERT_TRUE(g().window.createGlContext());
  g().options.resolutionIndex = 0;
  click(m().options);
  m().resolutionList.selected = 1;  // "800 x 600"
  click(m().optionsSet);
  const std::string file = optionsFile();
  ASSERT_GE(file.size(), 13u);
  const int savedWidth = static_cast<uint8_t>(file[0]) | static_cast<uint8_t>(file[1]) << 8;
  const int savedIndex = static_cast<uint8_t>(file[9]) | static_cast<uint8_t>(file[10]) << 8;
  if (g().options.width == 800) {
    // The display took the mode: the window follows and the file names it.
    EXPECT_EQ(g().options.height, 600);
    EXPECT_EQ(g().clientWidth, 800);
    EXPECT_EQ(savedWidth, 800);
    EXPECT_EQ(savedIndex, 1);
  } else {
    // The display refused it (a single-mode test display): the game quits, and the
    // size saved for the next start is the one that works.
    EXPECT_EQ(g().options.width, 1024);
    EXPECT_EQ(savedWidth, 1024);
    EXPECT_EQ(savedIndex, 0);
  }
  g().window.destroy();
}

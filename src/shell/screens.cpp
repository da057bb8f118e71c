#include "shell/screens.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "gameplay/level_flow.h"
#include "menu/screen_rules.h"
#include "platform/platform.h"
#include "render/font.h"
#include "render/screens.h"
#include "shell/app.h"
#include "shell/custom_pictures.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/pause_menu.h"
#include "shell/play_overlays.h"
#include "shell/level_lists.h"
#include "shell/player_records.h"
#include "shell/play.h"
#include "shell/replays.h"

namespace shell {

namespace {

using menu::Button;
using menu::CheckBox;
using menu::FontRef;
using menu::ListBox;
using menu::ListItem;
using menu::MenuScreens;
using menu::TextEntry;
using menu::WidgetContext;
using menu::cameraRowOf;
using menu::cameraSettingOf;
using menu::centredScoreX;
using menu::chooseDifficulty;
using menu::difficultyFromBoxes;
using menu::highscoreLineX;
using menu::ModeInfo;
using menu::parseResolution;
using menu::resolutionTexts;

constexpr const char* kCampaignKeys = "Up/Down choose   Enter play   Esc back";
constexpr const char* kCustomKeys = "Up/Down choose   Space mark   Enter play one   P play marked   Esc back";

// A check box's click sound: audio plays it when the sound option is on.
void playEffect(Game& game, int32_t effect) {
  if (effect == menu::kCheckboxClickSound) playClickSound(game);
}

// What the difficulty boxes' percentages mean, above them.
constexpr std::pair<int, const char*> kDifficultyHeading[] = {
    {318, "Difficulty: the share"}, {334, "of the convicts that"}, {350, "must escape"}};

// One line of the highscore table as it is printed.
struct ScoreLine {
  int32_t score = 0;
  std::string name;
};

// ---- the play actions ------------------------------------------------------------

void syncCampaignList(Game& game);

void campaignPlay(Game& game) {
  syncCampaignList(game);
  const ListItem* item = game.menu.campaignList.selectedItem();
  if (item == nullptr) return;
  startCampaignRun(game);
  const uint32_t now = gameClockNow(game);
  startPlay(game, gameplay::campaignPlay(game.world, item->text, now), now);
}

std::vector<std::string> markedTexts(const ListBox& list) {
  std::vector<std::string> out;
  const uint16_t n = list.countMarked();
  for (uint16_t i = 0; i < n; ++i) out.push_back(list.markedItem(i)->text);
  return out;
}

void playCustomMaps(Game& game, const std::vector<std::string>& maps) {
  const uint32_t now = gameClockNow(game);
  const uint8_t difficulty = difficultyFromBoxes(game.menu.customDifficultyBoxes, 3);
  startPlay(game, gameplay::customPlay(game.world, maps, now, difficulty), now);
}

void customPlay(Game& game) { playCustomMaps(game, markedTexts(game.menu.customList)); }

void nameBack(Game& game) {
  // Back to the paused level or the results panel the run was ended from.
  if (backFromNameEntry(game)) return;
  const uint32_t now = gameClockNow(game);
  startPlay(game, gameplay::backToLevel(game.world, now), now);
}

void send(Game& game) {
  const std::string& name = game.menu.nameField.text;
  if (name.empty()) return;
  game.options.playerName = name;
  // The level the run was ended in is kept before its replays go up.
  endRunForGood(game);
  // Under way while the menus go on; the host's answers come back each frame.
  sendScoreOnline(game);
  game.screenState = kMainMenu;
  saveOptions(game.options, name, game.log);
}

// The campaign list follows the catalogue, which the level flow re-reads after a won level.
// Every re-read empties the list, so the selection goes even when the items stay the same.
void syncCampaignList(Game& game) {
  MenuScreens& m = game.menu;
  if (m.campaignShownFill == game.catalogue.campaignListFills &&
      m.campaignShown == game.catalogue.campaignList) {
    return;
  }
  m.campaignShownFill = game.catalogue.campaignListFills;
  m.campaignShown = game.catalogue.campaignList;
  m.campaignList.clearItems();
  for (size_t row = 0; row < m.campaignShown.size(); ++row)
    m.campaignList.addItem(levelfiles::campaignRowText(game.catalogue, row));
}

void hoverAndDraw(Button& b, const WidgetContext& ctx) {
  b.updateHover(ctx);
  b.draw();
}

// The top ten under its heading, rank by rank, or why there is none to show; under it,
// where the score sent last stands.
void drawHighscores(const MenuScreens& m, const online::HighscoreTable& table, const online::OnlineStatus& status) {
  if (m.numberFont.font == nullptr || m.listFont.font == nullptr) return;
  const render::BitmapFont& numbers = *m.numberFont.font;
  m.highscoreLabel.draw();
  m.highscoreLabel.draw();
  if (!status.scoreNote.empty()) {
    const int x = std::max(4, 512 - static_cast<int>(status.scoreNote.size()) * 5);
    render::printText(*m.listFont.font, x, 562, status.scoreNote, 0, 1.0f, true);
  }
  if (!status.topTenLoaded) {
    const char* text = status.topTenPending ? "Fetching the top ten..." : "No connection to the top ten";
    render::printText(*m.listFont.font, 512 - static_cast<int>(std::strlen(text)) * 5, 380, text, 0, 1.0f, true);
    return;
  }
  for (int i = 0; i < 10; ++i) {
    const online::HighscoreEntry& entry = table.entries[static_cast<size_t>(i)];
    const ScoreLine line{entry.score, std::string(entry.name, strnlen(entry.name, sizeof entry.name))};
    const menu::ScreenBox row = menu::topTenRowBox(i);
    const std::string rank = std::to_string(i + 1) + ".";
    render::printText(numbers, menu::topTenRankX(i, rank.size()), row.y, rank, 0, menu::kTopTenScale, true);
    // A place no score has reached yet shows its rank alone.
    if (line.name.empty() && line.score == 0) continue;
    render::printText(numbers, menu::topTenNameX(), row.y, menu::ellipsize(line.name, menu::kTopTenNameChars), 0,
                      menu::kTopTenScale, true);
    const std::string score = std::to_string(line.score);
    render::printText(numbers, menu::topTenScoreX(score.size()), row.y, score, 0, menu::kTopTenScale, true);
  }
}

// What the last Send or Update did, under the logo, for a while.
void drawOnlineMessage(Game& game) {
  const online::OnlineStatus& status = game.onlineStatus;
  if (status.message.empty() || game.menu.listFont.font == nullptr) return;
  if (int32_t(platform::ticksMs() - status.messageUntilMs) > 0) return;
  const int x = std::max(4, 512 - static_cast<int>(status.message.size()) * 5);
  // On a panel: a line of small text alone on the night sky went unnoticed.
  drawPanel(x - 14, 202, std::min(1020, x + static_cast<int>(status.message.size()) * 10 + 14), 238);
  render::printText(*game.menu.listFont.font, x, 212, status.message, 0, 1.0f, true);
}

void drawNameEntry(Game& game, const WidgetContext& ctx) {
  MenuScreens& m = game.menu;
  m.nameField.draw(ctx.now);
  m.nameBack.updateHover(ctx);
  m.nameSend.updateHover(ctx);
  m.nameMenu.updateHover(ctx);
  m.nameBack.draw();
  m.nameSend.draw();
  m.nameMenu.draw();
  if (m.listFont.font) {
    render::printText(*m.listFont.font, 220, 270, "type your name : ", 0, 1.0f, true);
  }
  if (m.numberFont.font) {
    char score[16];
    std::snprintf(score, sizeof score, "%d", game.world.score);
    render::printText(*m.numberFont.font, centredScoreX(game.world.score), 220, score, 0, 3.0f,
                      true);
  }
  if (m.listFont.font) {
    render::printText(*m.listFont.font, 451, 200, "your score :", 0, 1.0f, true);
  }
}

FontRef fontRef(const render::BitmapFont& font) { return FontRef{&font, font.size}; }

Button shaking(Button b, int amplitude) {
  b.setShake(amplitude, amplitude);
  return b;
}

// Seven buttons, one under the other, centred, in the room the six had.
void layOutMainMenu(MenuScreens& m) {
  constexpr float kScale = 0.85f;
  int y = 236;
  for (Button* b : mainMenuButtons(m)) {
    *b = shaking(Button(0, y, kScale, b->font, b->onClick, 1, b->text), 10);
    b->x = static_cast<int16_t>(512 - b->width / 2);
    y += b->height;
  }
}


// The three difficulty boxes of a level list, under a heading that says what the
// percentages are.
void makeDifficultyBoxes(CheckBox (&boxes)[3], const FontRef& font) {
  boxes[0] = CheckBox(80, 370, 1.0f, font, 1, " easy:   60%", menu::kCheckboxClickSound);
  boxes[1] = CheckBox(80, 400, 1.0f, font, 1, " normal: 80%", menu::kCheckboxClickSound);
  boxes[2] = CheckBox(80, 430, 1.0f, font, 1, " hard:  100%", menu::kCheckboxClickSound);
}

void drawDifficultyBoxes(const MenuScreens& m, const CheckBox (&boxes)[3]) {
  // On a panel of their own: the backdrop's watchtower lamp stands where the boxes are and
  // would read as a mark in one of them.
  drawPanel(28, 306, 276, 458);
  for (const CheckBox& box : boxes) box.draw();
  if (m.listFont.font == nullptr) return;
  for (const auto& [y, text] : kDifficultyHeading)
    render::printText(*m.listFont.font, 40, y, text, 0, 0.9f, true);
}

// The keys of a list screen, along its bottom edge.
void drawKeyHelp(const MenuScreens& m, const char* text) {
  if (m.listFont.font == nullptr) return;
  const int x = 512 - static_cast<int>(std::strlen(text)) * 8 / 2;
  render::printText(*m.listFont.font, x, 650, text, 0, 0.8f, true);
}

}  // namespace

std::array<Button*, 7> mainMenuButtons(MenuScreens& m) {
  return {&m.newGame, &m.customGame, &m.options, &m.highscore, &m.replays, &m.update, &m.exit};
}

WidgetContext widgetContext(Game& game) {
  WidgetContext ctx;
  ctx.mouseX = game.input.widgetMouseX;
  ctx.mouseY = game.input.widgetMouseY;
  ctx.leftHeld = game.input.leftButtonHeld;
  ctx.shiftHeld = game.input.shiftHeld;
  int width = 0, height = 0;
  mouseSpace(game, width, height);
  ctx.clientWidth = width;
  ctx.clientHeight = height;
  ctx.now = platform::ticksMs();
  ctx.playEffect = [&game](int32_t effect) { playEffect(game, effect); };
  return ctx;
}

void buildScreens(Game& game) {
  MenuScreens& m = game.menu;
  m.buttonFont = fontRef(game.fonts.font4);
  m.listFont = fontRef(game.fonts.font2);
  m.numberFont = fontRef(game.fonts.font3);
  const FontRef bf = m.buttonFont;
  const FontRef lf = m.listFont;
  Game* g = &game;

  // main menu
  m.newGame = shaking(Button(296, 240, 1.0f, bf, [g] {
                        g->screenState = kNewGameScreen;
                        g->world.difficulty = difficultyFromBoxes(g->menu.difficultyBoxes,
                                                                  g->world.difficulty);
                        selectDefaultCampaignRow(*g);
                      }, 1, "New Game"), 10);
  m.customGame = shaking(
      Button(222, 320, 1.0f, bf, [g] {
        g->screenState = kCustomGameScreen;
        if (g->menu.customList.selected < 0) g->menu.customList.select(0);
      }, 1, "Custom Game"), 10);
  m.options = shaking(Button(323, 400, 1.0f, bf, [g] {
                        g->screenState = kOptionsScreen;
                        loadOptionWidgets(*g);
                      }, 1, "Options"), 10);
  m.highscore = shaking(
      Button(270, 480, 1.0f, bf, [g] { g->screenState = kHighscoreScreen; }, 1,
             "Highscore"), 10);
  m.update = shaking(Button(338, 560, 1.0f, bf, [g] { checkForUpdateOnline(*g); }, 1, "Update"), 10);
  m.exit = shaking(Button(398, 640, 1.0f, bf, [g] { exitAction(*g); }, 1, "Exit"), 10);
  m.replays = shaking(Button(0, 0, 1.0f, bf, [g] { openReplaysScreen(*g); }, 1, "Replays"), 10);
  layOutMainMenu(m);

  auto toMenu = [g] { g->screenState = kMainMenu; };

  // new game screen
  m.campaignList = ListBox(292, 250, 1.0f, 20, 38, lf, 1, 0, false);
  m.newGameBack = shaking(Button(533, 580, 0.7f, bf, toMenu, 1, "Back"), 8);
  m.newGamePlay = shaking(Button(320, 580, 0.7f, bf, [g] { campaignPlay(*g); }, 1, "Play"), 8);
  m.newGameLabel = Button(350, 210, 0.5f, bf, nullptr, 1, "Select level");
  makeDifficultyBoxes(m.difficultyBoxes, lf);
  m.difficultyBoxes[1].setTicked(true);
  game.world.difficulty = 2;
  // Every level start turns the camera to the stored distance.
  game.world.cameraSetting = game.options.cameraSetting;

  // custom game screen
  m.customList = ListBox(292, 250, 1.0f, 20, 38, lf, 1, 0, true);
  m.customBack = shaking(Button(533, 580, 0.7f, bf, toMenu, 1, "Back"), 8);
  m.customPlay = shaking(Button(320, 580, 0.7f, bf, [g] { customPlay(*g); }, 1, "Play"), 8);
  m.customLabel = Button(350, 210, 0.5f, bf, nullptr, 1, "Select level");
  makeDifficultyBoxes(m.customDifficultyBoxes, lf);
  m.customDifficultyBoxes[2].setTicked(true);

  // options screen
  m.musicBox = CheckBox(240, 250, 1.0f, lf, 1, " music", menu::kCheckboxClickSound);
  m.soundBox = CheckBox(420, 250, 1.0f, lf, 1, " sound", menu::kCheckboxClickSound);
  m.particlesBox = CheckBox(590, 250, 1.0f, lf, 1, " particle effects", menu::kCheckboxClickSound);
  m.resolutionList = ListBox(190, 350, 1.0f, 10, 20, lf, 1, 0, false);
  m.cameraList = ListBox(590, 350, 1.0f, 10, 20, lf, 1, 0, false);
  m.optionsBack = shaking(Button(533, 580, 0.7f, bf, [g] { g->screenState = optionsReturnScreen(*g); }, 1, "Back"), 8);
  m.optionsSet = shaking(Button(320, 580, 0.7f, bf, [g] { applyOptions(*g); }, 1, "Set"), 8);
  m.resolutionLabel = Button(175, 315, 0.3f, bf, nullptr, 1, "Select resolution");
  m.cameraLabel = Button(600, 315, 0.3f, bf, nullptr, 1, "Select camera");
  for (int i = 1; i <= 4; ++i) m.cameraList.addItem("camera " + std::to_string(i));

  // highscore screen
  m.highscoreBack = shaking(Button(397, 580, 0.7f, bf, toMenu, 1, "Back"), 8);
  m.highscoreLabel = Button(menu::topTenHeadingBox().x, menu::topTenHeadingBox().y, 0.5f, bf, nullptr, 1, "Top ten");

  // name entry screen
  m.nameField = TextEntry(390, 270, 20, 200, lf, 1, 0);
  m.nameBack = shaking(Button(515, 300, 0.7f, bf, [g] { nameBack(*g); }, 1, "Back"), 8);
  m.nameSend = shaking(Button(338, 300, 0.7f, bf, [g] { send(*g); }, 1, "Send"), 8);
  m.nameMenu = shaking(Button(426, 355, 0.7f, bf, [g] {
                         endRunForGood(*g);
                         g->screenState = kMainMenu;
                       }, 1, "Menu"), 8);
}

void fillLevelLists(Game& game) {
  syncCampaignList(game);
  MenuScreens& m = game.menu;
  m.customList.clearItems();
  for (const std::string& name : game.catalogue.customList) m.customList.addItem(name);
  showCustomMapInfo(m.customList, game.catalogue);
}

void selectDefaultCampaignRow(Game& game) {
  syncCampaignList(game);
  // The records the game keeps (loaded at start, saved after each finished run).
  showCampaignBests(game.menu.campaignList, game.records);
  game.menu.campaignList.select(firstUnwonRow(game.menu.campaignList, game.records, game.catalogue.reachedLevel));
}

void playSelectedCampaignLevel(Game& game) { campaignPlay(game); }

void playSelectedCustomMap(Game& game) {
  if (const ListItem* item = game.menu.customList.selectedItem()) playCustomMaps(game, {item->text});
}

void playMarkedCustomMaps(Game& game) { customPlay(game); }

void fillResolutionList(Game& game) {
  std::vector<ModeInfo> modes;
  for (const platform::DisplayMode& mode : platform::displayModes()) {
    // A driver that names no pixel format gives no reason to drop the mode.
    modes.push_back({mode.width, mode.height, mode.bitsPerPixel > 0 ? mode.bitsPerPixel : 32});
  }
  for (const std::string& text : resolutionTexts(modes)) game.menu.resolutionList.addItem(text);
}

void fillNameField(Game& game) { game.menu.nameField.setText(game.options.playerName); }

void drawScreen(Game& game) {
  MenuScreens& m = game.menu;
  const WidgetContext ctx = widgetContext(game);
  switch (game.screenState) {
    case kMainMenu:
      for (Button* b : mainMenuButtons(m)) hoverAndDraw(*b, ctx);
      drawOnlineMessage(game);
      break;
    case kReplaysScreen:
      drawReplaysScreen(game);
      break;
    case kNewGameScreen:
      syncCampaignList(game);
      // A refilled list (after a won level) has lost its selection: choose again.
      if (m.campaignList.selected < 0) selectDefaultCampaignRow(game);
      m.campaignList.draw();
      m.campaignList.update(ctx);
      hoverAndDraw(m.newGameBack, ctx);
      hoverAndDraw(m.newGamePlay, ctx);
      m.newGameLabel.draw();
      m.newGameLabel.draw();
      drawDifficultyBoxes(m, m.difficultyBoxes);
      drawKeyHelp(m, kCampaignKeys);
      break;
    case kCustomGameScreen:
      m.customList.draw();
      m.customList.update(ctx);
      hoverAndDraw(m.customBack, ctx);
      hoverAndDraw(m.customPlay, ctx);
      m.customLabel.draw();
      m.customLabel.draw();
      drawDifficultyBoxes(m, m.customDifficultyBoxes);
      drawKeyHelp(m, kCustomKeys);
      break;
    case kOptionsScreen:
      m.musicBox.draw();
      m.soundBox.draw();
      m.particlesBox.draw();
      m.resolutionList.draw();
      m.cameraList.draw();
      m.resolutionList.update(ctx);
      m.cameraList.update(ctx);
      hoverAndDraw(m.optionsBack, ctx);
      hoverAndDraw(m.optionsSet, ctx);
      for (int i = 0; i < 3; ++i) m.resolutionLabel.draw();
      for (int i = 0; i < 3; ++i) m.cameraLabel.draw();
      drawKeyHelp(m, "M music   S sound   E effects   Up/Down camera   PgUp/PgDn resolution   Enter set");
      break;
    case kHighscoreScreen:
      hoverAndDraw(m.highscoreBack, ctx);
      drawHighscores(m, game.highscores, game.onlineStatus);
      break;
    case kNameEntryScreen:
      drawNameEntry(game, ctx);
      break;
    default:
      break;
  }
}

void drawMenuPointer(Game& game) {
  int width = 0, height = 0;
  mouseSpace(game, width, height);
  render::drawCursor(game.textures, game.input.mouseX, game.input.mouseY, width, height, 0.3f, 0.3f, 0.3f);
}

void clickScreen(Game& game) {
  MenuScreens& m = game.menu;
  const WidgetContext ctx = widgetContext(game);
  // A handler may change the screen; the rest of this release still tests the
  // widgets of the screen it started on.
  switch (game.screenState) {
    case kMainMenu:
      for (Button* b : mainMenuButtons(m)) b->click(ctx);
      break;
    case kReplaysScreen:
      clickReplaysScreen(game);
      break;
    case kNewGameScreen:
      m.newGameBack.click(ctx);
      m.newGamePlay.click(ctx);
      game.world.difficulty = chooseDifficulty(m.difficultyBoxes, game.world.difficulty, ctx);
      // A release on a row chooses it too (a quick click may end before a frame saw the
      // button held), and a second release on it plays it.
      if (game.screenState == kNewGameScreen) {
        if (const int row = m.campaignList.rowAt(ctx); row >= 0) m.campaignList.select(row);
        if (m.campaignList.noteRelease(ctx)) campaignPlay(game);
      }
      break;
    case kCustomGameScreen: {
      m.customBack.click(ctx);
      m.customPlay.click(ctx);
      const int row = m.customList.rowAt(ctx);
      m.customList.click(ctx);
      if (row >= 0) m.customList.select(row);
      chooseDifficulty(m.customDifficultyBoxes, 3, ctx);
      // A double-click toggled the mark twice, leaving it as it was, and plays that map alone.
      if (game.screenState == kCustomGameScreen && m.customList.noteRelease(ctx)) playSelectedCustomMap(game);
      break;
    }
    case kOptionsScreen:
      m.optionsBack.click(ctx);
      m.optionsSet.click(ctx);
      m.musicBox.click(ctx);
      m.soundBox.click(ctx);
      m.particlesBox.click(ctx);
      break;
    case kHighscoreScreen:
      m.highscoreBack.click(ctx);
      break;
    case kNameEntryScreen:
      m.nameBack.click(ctx);
      m.nameSend.click(ctx);
      m.nameMenu.click(ctx);
      break;
    default:
      break;
  }
}

void nameFieldKeyDown(Game& game, int virtualKey) {
  if (virtualKey < 0 || virtualKey > 0xFFFF) return;
  game.menu.nameField.keyDown(static_cast<uint16_t>(virtualKey), game.input.shiftHeld != 0,
                              platform::capsLockOn());
}

void loadOptionWidgets(Game& game) {
  MenuScreens& m = game.menu;
  const Options& o = game.options;
  m.musicBox.setTicked(o.music != 0);
  m.soundBox.setTicked(o.sound != 0);
  m.particlesBox.setTicked(o.particles != 0);
  m.resolutionList.selected = o.resolutionIndex;
  if (const auto row = cameraRowOf(o.cameraSetting)) m.cameraList.selected = *row;
}

void applyOptions(Game& game) {
  MenuScreens& m = game.menu;
  Options& o = game.options;
  game.screenState = optionsReturnScreen(game);
  if (!o.music && m.musicBox.ticked) restartMusic(game);
  o.music = m.musicBox.ticked;
  o.sound = m.soundBox.ticked;
  o.particles = m.particlesBox.ticked;

  const int16_t previous = o.resolutionIndex;
  o.resolutionIndex = m.resolutionList.selected;
  if (o.resolutionIndex != previous) {
    // Only a line of the list names a size; anything else keeps the display as it is.
    const ListItem* item = m.resolutionList.selectedItem();
    const auto size = item ? parseResolution(item->text) : std::nullopt;
    if (size) {
      const uint16_t oldWidth = o.width, oldHeight = o.height;
      o.width = static_cast<uint16_t>(size->first);
      o.height = static_cast<uint16_t>(size->second);
      if (!game.fullscreen) {
        // A window takes the new size and leaves the display mode alone; its size
        // message brings the viewport along.
        game.window.setWindowSize(o.width, o.height);
      } else if (game.window.setFullscreenMode(o.width, o.height)) {
        game.window.clientSize(game.clientWidth, game.clientHeight);
        resizeViewport(o.width, o.height);
      } else {
        // The game is quitting; keep the size that works for the next start.
        o.width = oldWidth;
        o.height = oldHeight;
        o.resolutionIndex = previous;
      }
    }
  }

  if (const auto setting = cameraSettingOf(m.cameraList.selected)) o.cameraSetting = *setting;
  game.world.cameraSetting = o.cameraSetting;
  saveOptions(o, m.nameField.text, game.log);
}

}  // namespace shell

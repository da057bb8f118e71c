#include "shell/name_entry_screen.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "gameplay/level_flow.h"
#include "menu/screen_rules.h"
#include "platform/platform.h"
#include "render/flat_canvas.h"
#include "render/font.h"
#include "render/overlay_draw.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/menu_screen.h"
#include "shell/options.h"
#include "shell/pause_menu.h"
#include "shell/play_rules.h"
#include "shell/results_panel.h"

namespace shell {
namespace {

using menu::Button;

// The name field: its text at (kFieldX, kFieldY) in a dark box framed 7 pixels around the
// longest name the keys can type and the cursor after it.
constexpr int kFieldX = 390;
constexpr int kFieldY = 270;
constexpr int kFieldMargin = 7;
constexpr int kLabelX = 210;  // "type your name :" ends 13 pixels left of the box
constexpr int kTypedNameMax = 30;  // the field's own limit on typing (menu::TextEntry::keyDown)
constexpr const char* kNameRule = "up to 30 letters, digits and spaces";
constexpr const char* kZeroScoreNote = "A score of 0 is not sent to the top ten";
constexpr const char* kEmptyNameNote = "Type your name first";
constexpr const char* kMapRunNote = "Send puts your run on the published map's page";
// Notes under the buttons, centred.
constexpr int kNoteY = 500;

bool forMapRun(const Game& game) { return game.overlays.nameEntryFor == NameEntryFor::MapRun; }

void nameBack(Game& game) {
  game.overlays.nameEntryFor = NameEntryFor::Score;
  // Back to the paused level or the results panel the run was ended from.
  if (backFromNameEntry(game)) return;
  const uint32_t now = gameClockNow(game);
  startPlay(game, gameplay::backToLevel(game.world, now), now);
}

void send(Game& game) {
  const std::string& name = game.menu.nameField.text;
  if (name.empty()) {
    game.menu.nameNote = kEmptyNameNote;
    return;
  }
  game.menu.nameNote.clear();
  game.options.playerName = name;
  if (forMapRun(game)) {
    // The run goes off the frame; the results panel it came from tells what became of it.
    sendMapRunOnline(game);
    saveOptions(game.options, name, game.log);
    nameBack(game);
    return;
  }
  // The level the run was ended in is kept before its replays go up.
  endRunForGood(game);
  // Under way while the menus go on; the host's answers come back each frame.
  sendScoreOnline(game);
  goToScreen(game, kMainMenu);
  saveOptions(game.options, name, game.log);
}

// Menu and Escape: the run ends for good (for a map run, as the results panel's Menu ends it).
void toMenu(Game& game) {
  if (forMapRun(game)) {
    nameBack(game);
    resultsMenu(game);
    return;
  }
  endRunForGood(game);
  goToScreen(game, kMainMenu);
}

void drawField(const menu::TextEntry& field) {
  const int chars = std::max<int>(kTypedNameMax, static_cast<int>(field.text.size())) + 1;
  const float x0 = kFieldX - kFieldMargin, y0 = kFieldY - kFieldMargin;
  const float x1 = kFieldX + 10 * chars + kFieldMargin, y1 = kFieldY + 16 + kFieldMargin;
  const render::FlatCanvas canvas;
  canvas.grey(0.06f);
  canvas.quad(x0, y0, x1, y1);
  canvas.grey(0.75f);
  canvas.lineLoop({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
}

// A button on a box of its own, lit while the pointer is on it.
void drawFramedButton(menu::Button& b, const menu::WidgetContext& ctx) {
  b.updateHover(ctx);
  // The letters stand in the upper left of their glyph cells: the box goes round the letters.
  render::drawButtonBox(b.x - 12, b.y - 4, b.width + 8, b.height - 2, b.hovering != 0);
  b.draw();
}

void printCentred(const render::BitmapFont& font, int y, const std::string& text) {
  render::printText(font, 512 - static_cast<int>(text.size()) * 5, y, text, 0, 1.0f, true);
}

void draw(Game& game) {
  menu::MenuScreens& m = game.menu;
  const menu::WidgetContext ctx = widgetContext(game);
  drawField(m.nameField);
  m.nameField.draw(ctx.now);
  drawFramedButton(m.nameSend, ctx);
  drawFramedButton(m.nameBack, ctx);
  drawFramedButton(m.nameMenu, ctx);
  if (m.listFont.font) {
    const render::BitmapFont& font = *m.listFont.font;
    render::printText(font, kLabelX, kFieldY, "type your name :", 0, 1.0f, true);
    render::printText(font, kFieldX, kFieldY + 16 + kFieldMargin + 6, kNameRule, 0, 1.0f, true);
    // Said before Send, so that a run with nothing to send is no surprise.
    if (forMapRun(game)) printCentred(font, kNoteY, kMapRunNote);
    else if (game.world.score == 0) printCentred(font, kNoteY, kZeroScoreNote);
    if (!m.nameNote.empty()) printCentred(font, kNoteY + 20, m.nameNote);
  }
  // A map run's score is the level's own, the one its records rank.
  const int32_t shown = forMapRun(game) ? game.overlays.results.levelScore : game.world.score;
  if (m.numberFont.font) {
    char score[16];
    std::snprintf(score, sizeof score, "%d", shown);
    render::printText(*m.numberFont.font, menu::centredScoreX(shown), 220, score, 0, 3.0f, true);
  }
  if (m.listFont.font) {
    render::printText(*m.listFont.font, forMapRun(game) ? 456 : 451, 200, forMapRun(game) ? "your run :" : "your score :", 0,
                      1.0f, true);
  }
}

void click(Game& game) {
  menu::MenuScreens& m = game.menu;
  const menu::WidgetContext ctx = widgetContext(game);
  m.nameBack.click(ctx);
  m.nameSend.click(ctx);
  m.nameMenu.click(ctx);
}

bool screenKey(Game& game, int key) {
  if (key != platform::vk::Return) return false;
  if (game.menu.nameSend.onClick) game.menu.nameSend.onClick();
  return true;
}

bool key(Game& game, int key, bool repeat) {
  // The field takes every key first, repeats too.
  nameFieldKeyDown(game, key);
  return menuScreenKey(game, key, repeat, screenKey);
}

}  // namespace

const Screen kNameEntryRow = {
    "name entry",
    // A note of an earlier visit is old news.
    [](Game& g) { g.menu.nameNote.clear(); },
    noScreenWork,
    [](Game& g) { menuScreenFrame(g, draw); },
    draw,
    key,
    [](Game& g) { menuScreenPointer(g, click); },
    click,
    toMenu,
    [](Game& g) { goToScreen(g, kNameEntryScreen); },
    false,
};

void buildNameEntryScreen(Game& game) {
  menu::MenuScreens& m = game.menu;
  const menu::FontRef bf = m.buttonFont;
  const menu::FontRef lf = m.listFont;
  Game* g = &game;
  m.nameField = menu::TextEntry(kFieldX, kFieldY, 16, 10 * (kTypedNameMax + 1), lf, 1, 0);
  // Send and Back apart at either side, Menu under them in the middle: each on its own box.
  m.nameSend = shaking(Button(300, 340, 0.7f, bf, [g] { send(*g); }, 1, "Send"), 8);
  m.nameBack = shaking(Button(563, 340, 0.7f, bf, [g] { nameBack(*g); }, 1, "Back"), 8);
  m.nameMenu = shaking(Button(432, 420, 0.7f, bf, [g] { toMenu(*g); }, 1, "Menu"), 8);
}

void fillNameField(Game& game) { game.menu.nameField.setText(game.options.playerName); }

void nameFieldKeyDown(Game& game, int virtualKey) {
  if (virtualKey < 0 || virtualKey > 0xFFFF) return;
  game.menu.nameField.keyDown(static_cast<uint16_t>(virtualKey), game.input.shiftHeld != 0, platform::capsLockOn());
}

}  // namespace shell

/*
 * Builds and runs the main menu. buildMainMenu gives each of the seven buttons its label and a
 * handler that opens a screen or acts, then layOutMainMenu stacks them centred, replacing the
 * positions given at construction. The screen row hands draw, key and click to menuScreenRow.
 * Pointer clicks and the keyboard both end in the same onClick handlers. mainFocus in the shared
 * MenuScreens keeps the keyboard's chosen button between key presses; a value below 0 means no
 * button is focused yet.
 */
#include "shell/main_menu_screen.h"

#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "render/font.h"
#include "render/overlay_draw.h"
#include "shell/custom_game_screen.h"
#include "shell/game.h"
#include "shell/highscore_screen.h"
#include "shell/hooks.h"
#include "shell/menu_screen.h"
#include "shell/new_game_screen.h"
#include "shell/options_screen.h"
#include "shell/replays_screen.h"

namespace shell {
namespace {

namespace vk = platform::vk;
using menu::Button;

// Seven buttons, one under the other, centred, in the room the six had.
void layOutMainMenu(menu::MenuScreens& m) {
  // Each button is rebuilt at scale 0.85 with shake 10, keeping its font, handler and text. y
  // starts at 236 and grows by each button's height. x = 512 - width/2 centres it about x 512, so
  // a 300-pixel button starts at x 362.
  constexpr float kScale = 0.85f;
  int y = 236;
  for (Button* b : mainMenuButtons(m)) {
    *b = shaking(Button(0, y, kScale, b->font, b->onClick, 1, b->text), 10);
    b->x = static_cast<int16_t>(512 - b->width / 2);
    y += b->height;
  }
}

// What the last Send or Update did, under the logo, for a while.
void drawOnlineMessage(Game& game) {
  const online::OnlineStatus& status = game.onlineStatus;
  if (status.message.empty() || game.menu.listFont.font == nullptr) return;
  // The message shows only until messageUntilMs. The signed difference of the unsigned ticks keeps
  // this test right across the clock's wrap.
  if (int32_t(platform::ticksMs() - status.messageUntilMs) > 0) return;
  // Centres the text at about 10 pixels per character, so 20 characters start at x 412. A long
  // message is held at x 4, and the panel's right edge at 1020.
  const int x = std::max(4, 512 - static_cast<int>(status.message.size()) * 5);
  // On a panel: a line of small text alone on the night sky went unnoticed.
  render::drawPanel(x - 14, 202, std::min(1020, x + static_cast<int>(status.message.size()) * 10 + 14), 238);
  render::printText(*game.menu.listFont.font, x, 212, status.message, 0, 1.0f, true);
}

void draw(Game& game) {
  const menu::WidgetContext ctx = widgetContext(game);
  // Hover is updated before each button is drawn, so the highlight follows the pointer in the same
  // frame.
  for (Button* b : mainMenuButtons(game.menu)) hoverAndDraw(*b, ctx);
  drawOnlineMessage(game);
}

void click(Game& game) {
  const menu::WidgetContext ctx = widgetContext(game);
  // A handler may change the screen; the rest of this release still tests the widgets
  // of the screen it started on.
  for (Button* b : mainMenuButtons(game.menu)) b->click(ctx);
}

bool key(Game& game, int key) {
  menu::MenuScreens& m = game.menu;
  auto buttons = mainMenuButtons(m);
  const int n = static_cast<int>(buttons.size());
  if (key == vk::Up || key == vk::Down) {
    // With no focus yet, Down picks the top button and Up the bottom one. Otherwise the focus
    // wraps, and Up adds n-1 so the modulo stays non-negative: Up from 0 with 7 buttons gives 6.
    if (m.mainFocus < 0) m.mainFocus = key == vk::Down ? 0 : n - 1;
    else m.mainFocus = (m.mainFocus + (key == vk::Down ? 1 : n - 1)) % n;
  } else if (key == vk::Home || key == vk::End) {
    m.mainFocus = key == vk::Home ? 0 : n - 1;
  } else if (key == vk::Return && m.mainFocus >= 0 && m.mainFocus < n) {
    Button* chosen = buttons[static_cast<size_t>(m.mainFocus)];
    if (chosen->onClick) chosen->onClick();
    return true;
  } else {
    return false;
  }
  // Only Up, Down, Home and End get this far. Afterwards exactly one button is marked focused.
  for (int i = 0; i < n; ++i) buttons[static_cast<size_t>(i)]->focused = i == m.mainFocus;
  return true;
}

}  // namespace

const Screen kMainMenuRow = menuScreenRow<draw, key, click>("main menu", exitAction, nullptr);

// This order is both the top-to-bottom layout and the keyboard focus order. Replays is fifth here
// although it is built last.
std::array<Button*, 7> mainMenuButtons(menu::MenuScreens& m) {
  return {&m.newGame, &m.customGame, &m.options, &m.highscore, &m.replays, &m.update, &m.exit};
}

void buildMainMenu(Game& game) {
  menu::MenuScreens& m = game.menu;
  const menu::FontRef bf = m.buttonFont;
  Game* g = &game;
  // The coordinates given here are overwritten by layOutMainMenu. Each handler captures g as a raw
  // pointer, so the Game must outlive the buttons.
  m.newGame = shaking(Button(296, 240, 1.0f, bf, [g] { openNewGameScreen(*g); }, 1, "New Game"), 10);
  m.customGame = shaking(Button(222, 320, 1.0f, bf, [g] { openCustomGameScreen(*g); }, 1, "Custom Game"), 10);
  m.options = shaking(Button(323, 400, 1.0f, bf, [g] { openOptionsScreen(*g); }, 1, "Options"), 10);
  m.highscore = shaking(Button(270, 480, 1.0f, bf, [g] { openHighscoreScreen(*g); }, 1, "Highscore"), 10);
  m.update = shaking(Button(338, 560, 1.0f, bf, [g] { checkForUpdateOnline(*g); }, 1, "Update"), 10);
  m.exit = shaking(Button(398, 640, 1.0f, bf, [g] { exitAction(*g); }, 1, "Exit"), 10);
  m.replays = shaking(Button(0, 0, 1.0f, bf, [g] { openReplaysScreen(*g); }, 1, "Replays"), 10);
  layOutMainMenu(m);
}

}  // namespace shell

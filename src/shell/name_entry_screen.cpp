#include "shell/name_entry_screen.h"

#include <cstdio>
#include <string>

#include "gameplay/level_flow.h"
#include "menu/screen_rules.h"
#include "platform/platform.h"
#include "render/font.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/menu_screen.h"
#include "shell/options.h"
#include "shell/pause_menu.h"
#include "shell/play_rules.h"

namespace shell {
namespace {

using menu::Button;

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
  goToScreen(game, kMainMenu);
  saveOptions(game.options, name, game.log);
}

// Menu and Escape: the run ends for good.
void toMenu(Game& game) {
  endRunForGood(game);
  goToScreen(game, kMainMenu);
}

void draw(Game& game) {
  menu::MenuScreens& m = game.menu;
  const menu::WidgetContext ctx = widgetContext(game);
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
    render::printText(*m.numberFont.font, menu::centredScoreX(game.world.score), 220, score, 0, 3.0f, true);
  }
  if (m.listFont.font) {
    render::printText(*m.listFont.font, 451, 200, "your score :", 0, 1.0f, true);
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
    noScreenWork,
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
  m.nameField = menu::TextEntry(390, 270, 20, 200, lf, 1, 0);
  m.nameBack = shaking(Button(515, 300, 0.7f, bf, [g] { nameBack(*g); }, 1, "Back"), 8);
  m.nameSend = shaking(Button(338, 300, 0.7f, bf, [g] { send(*g); }, 1, "Send"), 8);
  m.nameMenu = shaking(Button(426, 355, 0.7f, bf, [g] { toMenu(*g); }, 1, "Menu"), 8);
}

void fillNameField(Game& game) { game.menu.nameField.setText(game.options.playerName); }

void nameFieldKeyDown(Game& game, int virtualKey) {
  if (virtualKey < 0 || virtualKey > 0xFFFF) return;
  game.menu.nameField.keyDown(static_cast<uint16_t>(virtualKey), game.input.shiftHeld != 0, platform::capsLockOn());
}

}  // namespace shell

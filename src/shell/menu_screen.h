#pragma once
// What the menu screens share: the widgets' view of the input, the menu frame every menu
// screen's pass draws through, the release and the key rules common to them, and the
// small drawing pieces of the level lists.
#include <cstdint>

#include "menu/screens.h"
#include "menu/widgets.h"
#include "shell/screen.h"

namespace shell {

struct Game;

// The widgets' view of the game's input, window size and clock.
menu::WidgetContext widgetContext(Game& game);

// A menu screen's idle pass: its widgets (draw) in the menu frame, the pointer over them.
void menuScreenFrame(Game& game, void (*draw)(Game&));
// The menu pointer, drawn over the screen every frame.
void drawMenuPointer(Game& game);
// A left-button release on a menu screen: the HUD's camera buttons as everywhere, then
// the screen's widgets (click).
void menuScreenPointer(Game& game, void (*click)(Game&));
// A key on a menu screen: held keys repeat only list moves (an action happens once per
// press), the rest goes to screenKey.
bool menuScreenKey(Game& game, int key, bool repeat, bool (*screenKey)(Game&, int));
// Escape on most screens: back to the main menu.
void backToMainMenu(Game& game);

// The table row of a menu screen: its widgets (Draw) in the menu frame, its keys (Key)
// after the menus' rule for held keys, a release through its widgets (Click).
template <void (*Draw)(Game&), bool (*Key)(Game&, int), void (*Click)(Game&)>
constexpr Screen menuScreenRow(const char* name, void (*escape)(Game&), void (*open)(Game&),
                               void (*leave)(Game&) = noScreenWork) {
  return Screen{name,
                noScreenWork,
                leave,
                [](Game& g) { menuScreenFrame(g, Draw); },
                Draw,
                [](Game& g, int k, bool repeat) { return menuScreenKey(g, k, repeat, Key); },
                [](Game& g) { menuScreenPointer(g, Click); },
                Click,
                escape,
                open,
                false};
}

// The list keys of a key, if it is one.
bool isListKey(int key);
bool listKeyOf(int key, menu::ListKey& move);

// Widget pieces.
menu::FontRef fontRef(const render::BitmapFont& font);
menu::Button shaking(menu::Button b, int amplitude);
void hoverAndDraw(menu::Button& b, const menu::WidgetContext& ctx);
// The three difficulty boxes of a level list, with the heading that says what the
// percentages are, on a panel of their own.
void makeDifficultyBoxes(menu::CheckBox (&boxes)[3], const menu::FontRef& font);
void drawDifficultyBoxes(const menu::MenuScreens& m, const menu::CheckBox (&boxes)[3]);
// Left/Right: the difficulty one step easier or harder, as a click on that box would.
void stepDifficulty(Game& game, menu::CheckBox (&boxes)[3], int key, uint8_t& difficulty);
// The keys of a list screen, along its bottom edge.
void drawKeyHelp(const menu::MenuScreens& m, const char* text);

}  // namespace shell

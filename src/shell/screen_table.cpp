#include "shell/screen_table.h"

#include "shell/custom_game_screen.h"
#include "shell/game.h"
#include "shell/highscore_screen.h"
#include "shell/logo_screen.h"
#include "shell/main_menu_screen.h"
#include "shell/menu_screen.h"
#include "shell/name_entry_screen.h"
#include "shell/new_game_screen.h"
#include "shell/options_screen.h"
#include "shell/playing_screen.h"
#include "shell/viewer_screen.h"
#include "shell/replays.h"
#include "shell/replays_screen.h"

namespace shell {
namespace {

// State 5 is never entered; like any unknown value it draws nothing and keeps the music going.
const Screen kUnusedRow = {
    "unused",
    noScreenWork,
    noScreenWork,
    noScreenWork,
    noScreenWork,
    // Its keys follow the menus' rule for held keys, as the menus' keys always did here.
    [](Game& g, int key, bool repeat) { return menuScreenKey(g, key, repeat, [](Game&, int) { return false; }); },
    [](Game& g) { menuScreenPointer(g, noScreenWork); },
    noScreenWork,
    backToMainMenu,
    nullptr,
    false,
};

// Indexed by ScreenState, then the viewer.
const Screen* const kScreens[kScreenCount] = {
    &kMainMenuRow,      // kMainMenu
    &kPlayingRow,       // kPlaying
    &kNewGameRow,       // kNewGameScreen
    &kCustomGameRow,    // kCustomGameScreen
    &kOptionsRow,       // kOptionsScreen
    &kUnusedRow,        // kUnusedScreen
    &kHighscoreRow,     // kHighscoreScreen
    &kLogoRow,          // kLogoScreen
    &kNameEntryRow,     // kNameEntryScreen
    &kReplaysRow,       // kReplaysScreen
    &kReplayViewerRow,  // kReplayViewerScreen
};

}  // namespace

const Screen* screenRow(int index) {
  if (index < 0 || index >= kScreenCount) return nullptr;
  return kScreens[index];
}

int screenIndexOf(const Game& game) {
  if (game.screenState == kPlaying && watching(game)) return kReplayViewerScreen;
  // The viewer's index is no screen state of its own.
  if (game.screenState < 0 || game.screenState >= kReplayViewerScreen) return kUnusedScreen;
  return game.screenState;
}

const Screen& currentScreen(const Game& game) { return *kScreens[screenIndexOf(game)]; }

void applyScreenChange(Game& game) {
  const int now = screenIndexOf(game);
  if (now == game.enteredScreen) return;
  if (const Screen* old = screenRow(game.enteredScreen)) old->leave(game);
  game.enteredScreen = now;
  kScreens[now]->enter(game);
}

}  // namespace shell

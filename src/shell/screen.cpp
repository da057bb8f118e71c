/*
 * Supplies the screen rows' empty parts, a screen change that only sets the state, and the
 * program's exit.
 */
#include "shell/screen.h"

#include "platform/platform.h"
#include "shell/game.h"
#include "shell/hooks.h"

namespace shell {

void noScreenWork(Game&) {}

bool noScreenKey(Game&, int, bool) { return false; }

void goToScreen(Game& game, int state) { game.screenState = state; }

void exitAction(Game& game) {
  game.log.closeLog();
  releaseTerrainArrays(game);
  platform::postQuit(0);
}

}  // namespace shell

/*
 * Defines the screen entry used while a replay is watched. Its key handler gives each key to the
 * viewer first and falls back to the overview's keys, and its pointer handler releases the HUD
 * before it passes the click on to the viewer.
 */
#include "shell/viewer_screen.h"

#include "shell/game.h"
#include "shell/play.h"
#include "shell/playing_screen.h"
#include "shell/replay_viewer.h"

namespace shell {
namespace {

// The || stops at the first handler that returns true, so overviewKey sees a key only when
// viewerKeyDown has not taken it.
bool viewerRowKey(Game& game, int key, bool repeat) {
  return viewerKeyDown(game, key, repeat) || overviewKey(game, key, repeat);
}

void viewerRowPointer(Game& game) {
  hudRelease(game);
  viewerClick(game);
}

}  // namespace

const Screen kReplayViewerRow = {
    "replay viewer",
    enterScene,
    noScreenWork,
    watchingFrame,
    noScreenWork,
    viewerRowKey,
    viewerRowPointer,
    noScreenWork,
    leaveReplayViewer,
    nullptr,
    true,
};

}  // namespace shell

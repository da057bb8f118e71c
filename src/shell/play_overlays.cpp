#include "shell/play_overlays.h"

#include "shell/game.h"
#include "shell/level_card.h"
#include "shell/pause_menu.h"
#include "shell/replays.h"
#include "shell/results_panel.h"
#include "shell/tutorial.h"

namespace shell {
namespace {

// Where the keys and releases of an overlay go; Escape is one of its keys.
constexpr Screen overlay(const char* name, void (*draw)(Game&), bool (*key)(Game&, int, bool),
                         void (*pointer)(Game&)) {
  return {name, noScreenWork, noScreenWork, noScreenWork, draw, key, pointer, noScreenWork, noScreenWork, nullptr, true};
}

const Screen kOverlayRows[] = {
    // None: the pointers teach the one playing; a watched replay never shows them.
    overlay(
        "pointers", [](Game& g) { if (!watching(g)) drawTutorial(g); },
        [](Game& g, int key, bool) { return tutorialKey(g, key); }, noScreenWork),
    overlay(
        "level card", drawLevelCard, [](Game& g, int, bool) { closeLevelCard(g); return true; }, closeLevelCard),
    overlay(
        "results panel", drawResultsPanel, [](Game& g, int key, bool) { return resultsKey(g, key); }, resultsClick),
    overlay(
        "pause menu", drawPauseMenu, [](Game& g, int key, bool) { return pauseMenuKey(g, key); }, pauseMenuClick),
    overlay(
        "end run question", drawPauseMenu, [](Game& g, int key, bool) { return pauseMenuKey(g, key); },
        pauseMenuClick),
};

}  // namespace

const Screen& overlayRow(PlayOverlay overlay) { return kOverlayRows[static_cast<size_t>(overlay)]; }

void drawOverlays(Game& game) { overlayRow(game.overlays.shown).draw(game); }

bool overlayKeyDown(Game& game, int key) { return overlayRow(game.overlays.shown).key(game, key, false); }

bool overlayLeftUp(Game& game) {
  // Under no overlay the release goes on to the level.
  if (game.overlays.shown == PlayOverlay::None) return false;
  overlayRow(game.overlays.shown).pointer(game);
  return true;
}

}  // namespace shell

#pragma once
// What shows over a level in play: the level card before it starts, the results panel
// when it ends, the pause menu (and its End run question) and the first levels'
// pointers. Each is a module of its own (level_card, results_panel, pause_menu,
// tutorial); this routes the frame's drawing, the keys and the clicks to the one
// that shows, through a row of the screens' interface for each (screen.h). Their state is
// overlay_state.h, what they share overlay_parts.h.
#include "shell/overlay_parts.h"
#include "shell/overlay_state.h"
#include "shell/screen.h"

namespace shell {

struct Game;

// The overlay rows, indexed by PlayOverlay; None is the first levels' pointers, which
// show under no other overlay.
const Screen& overlayRow(PlayOverlay overlay);

// The overlays' share of the playing frame, after the HUD: whichever shows.
void drawOverlays(Game& game);
// A key while playing; true when an overlay took it.
bool overlayKeyDown(Game& game, int key);
// A left release while playing; true when an overlay took it (no arrow is picked then).
bool overlayLeftUp(Game& game);

}  // namespace shell

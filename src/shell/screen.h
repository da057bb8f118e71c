#pragma once
// A screen of the game as the main loop sees it: one row of function pointers. Every
// screen is a module of its own that fills one row of the table of screens
// (screen_table.h); the overlays over the playing screen fill rows of the same kind
// (play_overlays.h). Nothing else asks which screen is current.
namespace shell {

struct Game;

struct Screen {
  const char* name;  // in the timing report and the log
  // Run between passes by applyScreenChange, once the rules have moved the game to the
  // screen (enter) or away from it (leave).
  void (*enter)(Game&);
  void (*leave)(Game&);
  // One idle pass of the main loop on this screen: the frame's update and its drawing.
  void (*frame)(Game&);
  // What the screen draws of itself: a menu's widgets inside the menu frame.
  void (*draw)(Game&);
  // A key pressed: true when it was the screen's (the window procedure leaves it alone).
  bool (*key)(Game&, int key, bool repeat);
  // A left-button release at game.input.mouseX/Y: the whole of it.
  void (*pointer)(Game&);
  // The screen's widgets' share of a release (what the menus' clickScreen runs).
  void (*click)(Game&);
  // Escape, when the keys above left it alone.
  void (*escape)(Game&);
  // How the main menu's button opens the screen; the menu benchmark walks the screens
  // that have one (nullptr: not opened from the main menu).
  void (*open)(Game&);
  // The level's camera shows: a right drag pans it and the wheel zooms.
  bool scene;
};

// Rows' empty parts.
void noScreenWork(Game& game);
bool noScreenKey(Game& game, int key, bool repeat);

// Moves the game to another screen. The rules read game.screenState at once; what leaving
// the old screen and entering the new one do runs between passes (applyScreenChange).
void goToScreen(Game& game, int state);

// Closes the log, lets the terrain go and asks the loop to end (Exit button and ESC on
// the main menu, a run of --map or --replay that is over).
void exitAction(Game& game);

}  // namespace shell

// gridwright: the level editor.
#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "editor/app/editor_window.h"

namespace {

// Printed on stdout for a help request, and on stderr after a rejected argument.
const char* const kHelp =
    "usage: gridwright [MAP.lvx]\n"
    "gridwright, the level editor of Korvana: paints a map of the game and saves it as a\n"
    "Korvana map (.lvx file).\n"
    "\n"
    "  MAP.lvx      open this map at start\n"
    "  -h, --help   show this help and end\n"
    "\n"
    "Qt's own options (-platform NAME, -display DISPLAY, ...) are taken as well.\n"
    "\n"
    "In the window: a click or a drag with the left button paints the chosen brush, the\n"
    "right button erases to floor, Shift+drag paints a rectangle, Ctrl+click fills the\n"
    "connected area of one brush, Ctrl+drag selects a rectangle for Ctrl+C copy, Ctrl+X\n"
    "cut, Ctrl+V paste at the pointer and the arrow keys' move; Edit > Mirror (Ctrl+Shift+H,\n"
    "Ctrl+Shift+V) mirrors the map with its arrows. The palette picks a brush, and so do\n"
    "keys: Space floor, W wall, 1-5 the blue, black, green, red and yellow cars, A the\n"
    "next turning arrow and F the next fixed arrow (Shift+A, Shift+F go back). Ctrl+N new map, Ctrl+O open, Ctrl+S save, Ctrl+Shift+S save as, Ctrl+Z\n"
    "undo, Ctrl+Shift+Z or Ctrl+Y redo. The map's title, author and hint are saved with\n"
    "it. F5 lets the built-in player try the map at each difficulty (and once more with\n"
    "no clicks), F7 shows its winning run in the game's replay viewer, F6 plays the map\n"
    "in the game (korvana, in the folder of this program). Ctrl+Shift+U publishes the map\n"
    "with its won run at hard to the web host set in File > Settings.\n"
    "\n"
    "The open and save dialogs start in the folder of maps the game lists as custom\n"
    "levels: installed beside the game (<prefix>/bin, with <prefix>/share/korvana), your\n"
    "own $XDG_DATA_HOME/korvana/levels (~/.local/share/korvana/levels), else the levels/\n"
    "folder beside this program. Once a map was opened or saved they start in its folder,\n"
    "also at the next start.\n"
    "\n"
    "A changed map is autosaved every minute in $XDG_DATA_HOME/gridwright/autosave; after\n"
    "a crash the next start offers the unsaved work back.\n";

// Scans the raw argv, before Qt removes its own options, so a help flag anywhere on the line wins
// over every other argument.
bool wantsHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "-help")) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Before the application starts, so the help shows without a display.
  if (wantsHelp(argc, argv)) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  // A save past a file-size limit then fails with a message (the old file stays)
  // instead of ending the editor.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication app(argc, argv);
  // Qt has taken its own options out by now.
  const QStringList args = QApplication::arguments().mid(1);
  // Holds the single map argument; stays empty when none was given, and the window then opens on a
  // new unnamed map.
  QString mapPath;
  for (const QString& arg : args) {
    // Any leftover word that starts with '-' is an unknown option, because Qt has already taken
    // the options it knows. A second non-option word is also rejected: "gridwright a.lvx b.lvx"
    // reports "more than one map: 'b.lvx'".
    if (arg.startsWith('-') || !mapPath.isEmpty()) {
      std::fprintf(stderr, "gridwright: %s '%s'\n%s", arg.startsWith('-') ? "unknown option" : "more than one map:",
                   qPrintable(arg), kHelp);
      // Exit code 2 marks a usage error and is returned before any window is built.
      return 2;
    }
    mapPath = arg;
  }
  editor::EditorWindow window;
  window.show();
  // The window is already shown when the map loads, so a failed load reports its error over it and
  // leaves the new empty map in place.
  if (!mapPath.isEmpty()) window.loadMapFile(mapPath);
  // Work an editor left unsaved when it crashed or was killed is offered once the
  // window is up.
  QTimer::singleShot(0, &window, [&window] { window.offerRecoveredWork(); });
  // Runs the event loop until the window is closed and returns its exit code.
  return app.exec();
}

/*
 * Reads argv into a CommandLine, stopping at the first argument it cannot accept and keeping the
 * reason in error. Each option that takes a value uses the next argument as that value. It refuses
 * a value that is missing or empty, and an option given twice. After the loop, --map and --replay
 * are refused together.
 */
#include "shell/command_line.h"

#include <string_view>

namespace shell {

const char* const kGameHelp =
    "usage: korvana [--window] [--map FILE | --replay FILE] [--data-dir DIR] [--user-dir DIR]\n"
    "Korvana: turn the arrows so that every convict reaches a getaway car of its colour.\n"
    "\n"
    "  --window        play in a resizable window of the options' size instead of full\n"
    "                  screen; Alt+Enter switches between the two at any time\n"
    "  --map FILE      start straight into a custom run of this map (hard); ESC, or the\n"
    "                  end of the run, ends the program\n"
    "  --replay FILE   show a recorded run (from the replays folder); ESC ends it\n"
    "  --data-dir DIR  read the pictures, sounds, music and campaign from DIR\n"
    "  --user-dir DIR  keep kv.cfg, level, log.txt, replays and custom maps in DIR\n"
    "  -h, --help      show this help and end\n"
    "\n"
    "Started from its own folder the game uses that folder for both. Installed, it reads\n"
    "<prefix>/share/korvana and keeps the player's files in $XDG_DATA_HOME/korvana\n"
    "(~/.local/share/korvana); custom maps are listed from the levels/ folder of both.\n"
    "\n"
    "While playing: the left and right buttons turn an arrow, and with the pointer on\n"
    "an arrow the way the next convict to reach it will walk shows on the ground; the\n"
    "arrow keys and the screen edges move the camera, the wheel and the HUD buttons\n"
    "bring it nearer or farther; P pauses, F held runs the level three times as fast,\n"
    "R restarts the level, Space sets off a burst of sparks, ESC leaves the level.\n";

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine cl;
  // Parsing stops at the first error, so the message names the first bad argument.
  for (int i = 1; i < argc && cl.error.empty(); ++i) {
    // A null argv entry is read as empty and ends up reported as "unknown argument ''".
    const std::string_view arg = argv[i] ? argv[i] : "";
    // When it succeeds, the value is consumed by advancing i, so the loop skips past it.
    auto value = [&](std::filesystem::path& target) {
      // With "--map" as the last argument, the error reads "--map needs a value".
      if (i + 1 >= argc || argv[i + 1] == nullptr || *argv[i + 1] == '\0') {
        cl.error = std::string(arg) + " needs a value";
        return;
      }
      // A repeated option is caught because its target is already set: "--map a --map b" reports
      // "--map is given twice".
      if (!target.empty()) {
        cl.error = std::string(arg) + " is given twice";
        return;
      }
      target = argv[++i];
    };
    // Help does not stop the loop, so a later bad argument still sets error.
    if (arg == "-h" || arg == "--help") cl.help = true;
    else if (arg == "--window") cl.window = true;
    else if (arg == "--map") value(cl.map);
    else if (arg == "--replay") value(cl.replay);
    else if (arg == "--data-dir") value(cl.dataDir);
    else if (arg == "--user-dir") value(cl.userDir);
    else cl.error = "unknown argument '" + std::string(arg) + "'";
  }
  // Checked only after every argument is read, so either order of the two options is refused.
  if (cl.error.empty() && !cl.map.empty() && !cl.replay.empty()) cl.error = "--map and --replay do not go together";
  return cl;
}

}  // namespace shell

// The game: one context object, created here and handed down by reference.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "shell/app.h"
#include "shell/command_line.h"
#include "shell/game.h"
#include "shell/replays.h"

int main(int argc, char** argv) {
  const shell::CommandLine commandLine = shell::parseCommandLine(argc, argv);
  if (!commandLine.error.empty()) {
    std::fprintf(stderr, "korvana: %s\nTry 'korvana --help' for the options.\n", commandLine.error.c_str());
    return 2;
  }
  if (commandLine.help) {
    std::fputs(shell::kGameHelp, stdout);
    return 0;
  }
  // A write past a file-size limit then fails and is reported (the old file stays)
  // instead of ending the game.
  std::signal(SIGXFSZ, SIG_IGN);
  // Freed pictures and shader work go back to the system rather than staying in the heap.
  platform::keepAllocatorLimits();
  auto game = std::make_unique<shell::Game>();
  if (!commandLine.replay.empty()) {
    // Read whole before the run moves to the player's folder, where a relative name
    // would no longer lead to it.
    std::string error;
    if (!shell::loadReplayToWatch(*game, commandLine.replay.string(), error)) {
      std::fprintf(stderr, "korvana: %s: %s\n", commandLine.replay.c_str(), error.c_str());
      return 2;
    }
    game->replays.watch.title = game->replays.watch.replay.start.levelName + "   " + commandLine.replay.filename().string();
  }
  if (!shell::prepareRun(*game, commandLine)) return 1;
  return shell::runGame(*game);
}

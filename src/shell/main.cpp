// The game: one context object, created here and handed down by reference.
#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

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
  // The allocator's own limits, fixed at their defaults: left to adapt, it raises them
  // after the first large block freed (a decoded picture, the shader compiler's work) and
  // from then on keeps freed megabytes inside the heap for as long as the game runs.
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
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

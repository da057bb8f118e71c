// The game: one context object, created here and handed down by reference.
// "korvana --replay FILE" shows a replay instead of the menus.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "shell/app.h"
#include "shell/game.h"
#include "shell/replays.h"

int main(int argc, char** argv) {
  // A write past a file-size limit then fails and is reported (the old file stays)
  // instead of ending the game.
  std::signal(SIGXFSZ, SIG_IGN);
  auto game = std::make_unique<shell::Game>();
  if (argc == 3 && std::string_view(argv[1]) == "--replay") {
    std::string error;
    if (!shell::loadReplayToWatch(*game, argv[2], error)) {
      std::fprintf(stderr, "korvana: %s: %s\n", argv[2], error.c_str());
      return 2;
    }
  } else if (argc != 1) {
    std::fputs("usage: korvana [--replay FILE]\n", stderr);
    return 2;
  }
  return shell::runGame(*game);
}

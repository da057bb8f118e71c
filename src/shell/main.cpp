// The game: one context object, created here and handed down by reference.
#include <csignal>
#include <memory>

#include "shell/app.h"
#include "shell/game.h"

int main() {
  // A write past a file-size limit then fails and is reported (the old file stays)
  // instead of ending the game.
  std::signal(SIGXFSZ, SIG_IGN);
  auto game = std::make_unique<shell::Game>();
  return shell::runGame(*game);
}

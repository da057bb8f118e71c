// The game: one context object, created here and handed down by reference.
#include <memory>

#include "shell/app.h"
#include "shell/game.h"

int main() {
  auto game = std::make_unique<shell::Game>();
  return shell::runGame(*game);
}

// The online side of the shell's call points.
#include "shell/game.h"
#include "shell/hooks.h"

namespace shell {

void downloadTopTen(Game&) {}

}  // namespace shell

// The audio side of the shell's call points.
#include "shell/game.h"
#include "shell/hooks.h"

namespace shell {

void setUpAudio(Game&) {}
void updateMusic(Game&) {}
void stopMenuSounds(Game&) {}
void shutDownAudio(Game&) {}

}  // namespace shell

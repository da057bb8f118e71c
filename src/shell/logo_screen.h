#pragma once
// The logo screen: the game's picture for four seconds after the start (any Escape cuts
// it short), then the main menu.
#include "shell/screen.h"

namespace shell {

extern const Screen kLogoRow;

}  // namespace shell

#pragma once
// The window procedure: messages into input state, and into the current screen's keys,
// pointer and Escape.
#include "platform/platform.h"

namespace shell {

struct Game;

void windowProcedure(Game& game, const platform::Message& message);

}  // namespace shell

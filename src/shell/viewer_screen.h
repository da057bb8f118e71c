#pragma once
// The replay viewer as a screen: the playing state while a replay is watched, its frame
// the recorded one (play.h), its keys, bar and Escape the viewer's (replay_viewer.h).
#include "shell/screen.h"

namespace shell {

extern const Screen kReplayViewerRow;

}  // namespace shell

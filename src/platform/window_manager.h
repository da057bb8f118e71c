#pragma once

struct SDL_Window;

namespace platform {

// Whether a window manager keeping the EWMH runs on the X display of the window (it names
// a window of its own on the root window). True for other video drivers, which have a
// compositor of their own.
bool windowManagerRuns(SDL_Window* window);

}  // namespace platform

/*
 * Asks the X server whether an EWMH window manager is running, by looking for the window id that
 * such a manager keeps on the root window; other video drivers, or a window SDL cannot describe,
 * count as managed.
 */
#include "platform/window_manager.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform {

bool windowManagerRuns(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  ::Display* display = info.info.x11.display;
  // Not even interned: no window manager has been on this display.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* value = nullptr;
  // Reads at most one item of the property and leaves the property in place.
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &value);
  const bool named = status == Success && type == XA_WINDOW && format == 32 && count == 1;
  if (value) XFree(value);
  return named;
}

}  // namespace platform

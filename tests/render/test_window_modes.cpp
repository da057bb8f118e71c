// Full screen at the display's own size: where no window manager runs (the test display),
// a window without a border over the display, which shows without waiting for an answer
// nobody gives; where one runs, full screen asked of it. Back in a window, the border
// returns.
// gtest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/platform.h"
#include "platform/window_manager.h"

namespace {

// Marks the display as having a window manager (the root window names a window of its
// own) while it lives, as a running one does.
class PretendWindowManager {
 public:
  PretendWindowManager() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    const ::Window root = DefaultRootWindow(display_);
    check_ = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    XChangeProperty(display_, root, check_, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&root),
                    1);
    XSync(display_, False);
  }
  ~PretendWindowManager() {
    if (!display_) return;
    XDeleteProperty(display_, DefaultRootWindow(display_), check_);
    XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

 private:
  ::Display* display_ = nullptr;
  Atom check_ = None;
};

struct Shown {
  Uint32 flags = 0;
  int x = -1, y = -1, w = 0, h = 0;
  bool managerSeen = false;
};

// A full-screen window of the display's own size, as the game makes it.
Shown fullScreenWindow(int width, int height) {
  platform::Window window;
  EXPECT_TRUE(window.create("window modes test", width, height, true));
  Shown shown;
  EXPECT_TRUE(window.isFullscreen());
  EXPECT_TRUE(window.createGlContext());
  SDL_Window* w = SDL_GL_GetCurrentWindow();
  EXPECT_NE(w, nullptr);
  if (!w) return shown;
  shown.flags = SDL_GetWindowFlags(w);
  SDL_GetWindowPosition(w, &shown.x, &shown.y);
  SDL_GetWindowSize(w, &shown.w, &shown.h);
  shown.managerSeen = platform::windowManagerRuns(w);
  // Back in a window: a border, the size asked for.
  EXPECT_TRUE(window.goWindowed(640, 480));
  EXPECT_FALSE(window.isFullscreen());
  EXPECT_EQ(SDL_GetWindowFlags(w) & (SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN), 0u);
  int ww = 0, wh = 0;
  SDL_GetWindowSize(w, &ww, &wh);
  EXPECT_EQ(ww, 640);
  EXPECT_EQ(wh, 480);
  window.destroy();
  return shown;
}

TEST(WindowModes, FullScreenWithoutWindowManagerIsABorderlessWindowOverTheDisplay) {
  platform::setMessageBoxesShown(false);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_DisplayMode mode{};
  ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &mode), 0) << SDL_GetError();

  const Shown alone = fullScreenWindow(mode.w, mode.h);
  EXPECT_FALSE(alone.managerSeen) << "the test display runs no window manager";
  EXPECT_EQ(alone.flags & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_NE(alone.flags & SDL_WINDOW_BORDERLESS, 0u);
  EXPECT_EQ(alone.x, 0);
  EXPECT_EQ(alone.y, 0);
  EXPECT_EQ(alone.w, mode.w);
  EXPECT_EQ(alone.h, mode.h);

  {
    PretendWindowManager manager;
    ASSERT_TRUE(manager.ok());
    const Shown managed = fullScreenWindow(mode.w, mode.h);
    EXPECT_TRUE(managed.managerSeen);
    EXPECT_NE(managed.flags & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_EQ(managed.flags & SDL_WINDOW_BORDERLESS, 0u);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace

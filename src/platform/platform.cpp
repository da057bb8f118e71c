/*
 * Puts the game's window, input, timing and display-mode needs on SDL 2. A video subsystem that
 * starts on first use is shared with the message queue through one process-wide LayerState, and it
 * backs Window, displayModes and peekMessage. A Window in full screen either changes the display
 * mode or, where the display already has the asked size and no window manager runs, covers the
 * display with a borderless window. peekMessage turns SDL events into the game's Message kinds and
 * remembers the pointer position for wheel messages and mousePosition; a quit from postQuit is
 * handed out before any SDL event. The rest are small wrappers for files, paths, cursor and
 * allocator settings.
 */
#include "platform/platform.h"

#include <SDL.h>
#include <malloc.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/window_manager.h"

namespace platform {
namespace {

// The SDL video subsystem and the message state are process-wide by nature:
// SDL itself keeps one event queue and one display list.
struct LayerState {
  // Set once ensureVideo succeeds; peekMessage and showCursor do nothing before then.
  bool videoUp = false;
  // One pending quit; a second postQuit before it is read overwrites the code.
  bool quitPosted = false;
  int quitCode = 0;
  // When false, messageBox only prints to stderr.
  bool boxesShown = true;
  // Last pointer position from motion or button events, given to wheel messages, which carry none
  // of their own.
  int mouseX = 0, mouseY = 0;
};
LayerState& layer() {
  // A function-local static is built on first use, so the order of static construction elsewhere
  // cannot matter.
  static LayerState state;
  return state;
}

// SDL falls back to drawing into memory when no display answers. A game nobody can see
// (whose GL teardown can then hang in the driver) is worse than a clear failure, so such
// a driver is taken only when the user names it.
bool drawsNowhere(const char* driver) {
  return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool driverNamed() {
  const char* named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return named != nullptr && *named != '\0';
}

bool ensureVideo() {
  // Once up, video stays up for the process; SDL_Quit at exit ends it.
  if (layer().videoUp) return true;
  // Keep the desktop mode when the window loses focus and never minimise it.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // Up to four tries: each either fails outright or keeps a driver that draws somewhere, or one
  // the user named; otherwise it shuts down again and waits 250, 500, then 750 ms before the next,
  // giving up after the fourth.
  for (int attempt = 1;; ++attempt) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
      std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
      return false;
    }
    // A memory-only driver is accepted when the user set it through the video-driver hint.
    if (!drawsNowhere(SDL_GetCurrentVideoDriver()) || driverNamed()) break;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    if (attempt == 4) {
      const char* display = std::getenv("DISPLAY");
      std::fprintf(stderr, "SDL video: no display to open a window on (DISPLAY=%s)\n",
                   display != nullptr ? display : "");
      return false;
    }
    // A display under heavy load can fail a connection for a moment.
    SDL_Delay(Uint32(250 * attempt));
  }
  // exit() from any point (a missing bitmap ends the program) still restores the desktop mode.
  static bool registered = false;
  if (!registered) {
    std::atexit(SDL_Quit);
    registered = true;
  }
  // Set only after a driver is kept, so a failed start is tried afresh on the next call.
  layer().videoUp = true;
  return true;
}

SDL_Window* sdlWindow(void* w) { return static_cast<SDL_Window*>(w); }

}  // namespace

// Letters, digits and keypad 1 to 9 map by offset, so the vk codes must run in the same order,
// e.g. SDLK_c gives LetterA + 2 and keypad 1 gives Numpad0 + 1. Any key not listed gives 0, which
// peekMessage drops.
int virtualKeyFromSdl(int key) {
  if (key >= SDLK_a && key <= SDLK_z) return vk::LetterA + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return vk::Digit0 + (key - SDLK_0);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return vk::Numpad0 + 1 + (key - SDLK_KP_1);
  switch (key) {
    case SDLK_KP_0: return vk::Numpad0;
    case SDLK_BACKSPACE: return vk::Back;
    case SDLK_RETURN: case SDLK_KP_ENTER: return vk::Return;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return vk::Shift;
    case SDLK_CAPSLOCK: return vk::Capital;
    case SDLK_ESCAPE: return vk::Escape;
    case SDLK_TAB: return vk::Tab;
    case SDLK_SPACE: return vk::Space;
    case SDLK_LEFT: return vk::Left;
    case SDLK_UP: return vk::Up;
    case SDLK_RIGHT: return vk::Right;
    case SDLK_DOWN: return vk::Down;
    case SDLK_PAGEUP: return vk::PageUp;
    case SDLK_PAGEDOWN: return vk::PageDown;
    case SDLK_HOME: return vk::Home;
    case SDLK_END: return vk::End;
    case SDLK_DELETE: return vk::Delete;
    case SDLK_PERIOD: case SDLK_KP_PERIOD: return vk::Period;
    default: return 0;
  }
}

// destroy also leaves full screen and shows the cursor again.
Window::~Window() { destroy(); }

// GL attributes are set first because SDL reads them when the window is made. The window is
// created hidden and full screen is applied before showing it, so it appears in its final mode.
bool Window::create(const char* title, int width, int height, bool fullscreen) {
  if (!ensureVideo()) return false;
  fullscreen_ = fullscreen;
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  // A window keeps the display as it is; the player may resize it.
  if (!fullscreen) flags |= SDL_WINDOW_RESIZABLE;
  // A full-screen window sits at the origin; a normal one is centred.
  const int at = fullscreen ? 0 : int(SDL_WINDOWPOS_CENTERED);
  SDL_Window* w = SDL_CreateWindow(title, at, at, width, height, flags);
  if (!w) {
    std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
    return false;
  }
  window_ = w;
  // The cursor stays hidden while the window exists; destroy shows it again.
  showCursor(false);
  // The borderless cover is tried first; only when it does not apply is the display mode changed.
  if (fullscreen_ && !coverDisplayAlone(width, height)) setFullscreenMode(width, height);
  SDL_ShowWindow(w);
  SDL_RaiseWindow(w);
  return true;
}

bool Window::coverDisplayAlone(int width, int height) {
  SDL_Window* w = sdlWindow(window_);
  // With no window manager nobody answers a request for full screen, and SDL would wait
  // a tenth of a second for the answer when the window shows. Where the display already
  // has the size asked for, a window without a border over all of it is the same picture.
  SDL_DisplayMode current{};
  const int display = std::max(0, SDL_GetWindowDisplayIndex(w));
  // Example: a 1920x1080 display asked for 1920x1080 with no window manager gets a borderless
  // window at the display's corner; asked for 1280x720 it returns false and a mode change follows.
  if (SDL_GetCurrentDisplayMode(display, &current) != 0 || current.w != width || current.h != height) return false;
  if (windowManagerRuns(w)) return false;
  SDL_Rect bounds{};
  if (SDL_GetDisplayBounds(display, &bounds) != 0) return false;
  SDL_SetWindowBordered(w, SDL_FALSE);
  SDL_SetWindowPosition(w, bounds.x, bounds.y);
  // Tells goWindowed to give the border back.
  coveringAlone_ = true;
  return true;
}

// Used at creation: a size the display lacks ends the game with a box and a posted quit, whereas
// goFullscreen falls back to the desktop mode.
bool Window::setFullscreenMode(int width, int height) {
  SDL_Window* w = sdlWindow(window_);
  if (!w) return false;
  SDL_DisplayMode current{};
  int display = std::max(0, SDL_GetWindowDisplayIndex(w));
  if (SDL_GetCurrentDisplayMode(display, &current) != 0) {
    messageBox("Could Not Enum Display Settings", "Error");
    return false;
  }
  // Only the size changes; format and refresh rate stay as they are.
  SDL_DisplayMode wanted = current;
  wanted.w = width;
  wanted.h = height;
  SDL_DisplayMode found{};
  // SDL may return a nearer mode of another size, so an exact size match is required.
  bool ok = SDL_GetClosestDisplayMode(display, &wanted, &found) != nullptr && found.w == width &&
            found.h == height;
  if (ok) {
    SDL_SetWindowSize(w, width, height);
    ok = SDL_SetWindowDisplayMode(w, &found) == 0 &&
         SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN) == 0;
  }
  if (!ok) {
    messageBox("Display Mode Not Compatible", "Error");
    postQuit(0);
    return false;
  }
  return true;
}

bool Window::goFullscreen(int width, int height) {
  SDL_Window* w = sdlWindow(window_);
  // Only from windowed; goWindowed likewise returns false unless in full screen.
  if (!w || fullscreen_) return false;
  const int display = std::max(0, SDL_GetWindowDisplayIndex(w));
  SDL_DisplayMode current{}, wanted{}, found{};
  bool ok = false;
  if (SDL_GetCurrentDisplayMode(display, &current) == 0) {
    wanted = current;
    wanted.w = width;
    wanted.h = height;
    if (SDL_GetClosestDisplayMode(display, &wanted, &found) && found.w == width && found.h == height) {
      SDL_SetWindowSize(w, width, height);
      ok = SDL_SetWindowDisplayMode(w, &found) == 0 && SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN) == 0;
    }
  }
  // A size the display does not offer: cover the desktop in its own mode instead.
  if (!ok) ok = SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
  if (ok) fullscreen_ = true;
  return ok;
}

bool Window::goWindowed(int width, int height) {
  SDL_Window* w = sdlWindow(window_);
  if (!w || !fullscreen_) return false;
  if (SDL_SetWindowFullscreen(w, 0) != 0) return false;
  // The border is restored only if coverDisplayAlone removed it.
  if (coveringAlone_) SDL_SetWindowBordered(w, SDL_TRUE);
  coveringAlone_ = false;
  fullscreen_ = false;
  // Full-screen windows were created without the resizable flag.
  SDL_SetWindowResizable(w, SDL_TRUE);
  SDL_SetWindowSize(w, width, height);
  SDL_SetWindowPosition(w, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  return true;
}

void Window::setWindowSize(int width, int height) {
  // Ignored in full screen, where the display mode sets the size.
  if (window_ && !fullscreen_) SDL_SetWindowSize(sdlWindow(window_), width, height);
}

bool Window::createGlContext() {
  SDL_Window* w = sdlWindow(window_);
  if (!w) return false;
  SDL_GLContext ctx = SDL_GL_CreateContext(w);
  if (!ctx) {
    std::fprintf(stderr, "SDL GL context: %s\n", SDL_GetError());
    messageBox("ChoosePixelFormat failed", "Error");
    postQuit(0);
    return false;
  }
  // Kept even if making it current fails, so destroy still deletes it.
  context_ = ctx;
  if (SDL_GL_MakeCurrent(w, ctx) != 0) {
    messageBox("SetPixelFormat failed", "Error");
    postQuit(0);
    return false;
  }
  return true;
}

void Window::clientSize(int& width, int& height) const {
  width = height = 0;
  // Drawable size in pixels, which can differ from the window size on high-density displays; 0x0
  // without a window.
  if (window_) SDL_GL_GetDrawableSize(sdlWindow(window_), &width, &height);
}

void Window::swapBuffers() {
  if (window_) SDL_GL_SwapWindow(sdlWindow(window_));
}

void Window::destroy() {
  // The context is released and deleted before its window is destroyed.
  if (context_) {
    SDL_GL_MakeCurrent(sdlWindow(window_), nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
  }
  if (window_) {
    // Leaving full screen gives the desktop its own mode back.
    if (fullscreen_) SDL_SetWindowFullscreen(sdlWindow(window_), 0);
    SDL_DestroyWindow(sdlWindow(window_));
    window_ = nullptr;
    showCursor(true);
  }
}

// Gives one message per call, passing over SDL events it does not translate until one maps or the
// queue is empty. A posted quit comes first, even before video is up, and is given out once.
bool peekMessage(Message& out) {
  LayerState& s = layer();
  if (s.quitPosted) {
    s.quitPosted = false;
    out = Message{};
    out.kind = Message::Kind::Quit;
    out.quitCode = s.quitCode;
    return true;
  }
  if (!s.videoUp) return false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    out = Message{};
    switch (e.type) {
      case SDL_QUIT:
        out.kind = Message::Kind::Close;
        return true;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            out.kind = Message::Kind::Close;
            return true;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            out.kind = Message::Kind::Resized;
            SDL_GL_GetDrawableSize(SDL_GetWindowFromID(e.window.windowID), &out.x, &out.y);
            // When the drawable size cannot be read, the window size carried by the event is used.
            if (out.x <= 0 || out.y <= 0) {
              out.x = e.window.data1;
              out.y = e.window.data2;
            }
            return true;
          case SDL_WINDOWEVENT_LEAVE:
            out.kind = Message::Kind::PointerLeft;
            return true;
          case SDL_WINDOWEVENT_ENTER:
            out.kind = Message::Kind::PointerEntered;
            return true;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        int key = virtualKeyFromSdl(e.key.keysym.sym);
        // Unmapped keys are skipped and polling goes on.
        if (key == 0) break;
        out.kind = e.type == SDL_KEYDOWN ? Message::Kind::KeyDown : Message::Kind::KeyUp;
        out.key = key;
        out.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        out.repeat = e.key.repeat != 0;
        return true;
      }
      case SDL_MOUSEWHEEL: {
        // Flipped wheels are turned back so a positive count always means the same physical
        // direction, e.g. y 1 flipped gives -1; sideways scrolling is ignored.
        const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (notches == 0) break;
        out.kind = Message::Kind::Wheel;
        out.key = notches;
        out.x = s.mouseX;
        out.y = s.mouseY;
        return true;
      }
      case SDL_MOUSEMOTION:
        out.kind = Message::Kind::MouseMove;
        out.x = e.motion.x;
        out.y = e.motion.y;
        s.mouseX = out.x;
        s.mouseY = out.y;
        return true;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        out.x = e.button.x;
        out.y = e.button.y;
        s.mouseX = out.x;
        s.mouseY = out.y;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (e.button.button == SDL_BUTTON_LEFT) {
          out.kind = down ? Message::Kind::LeftDown : Message::Kind::LeftUp;
          return true;
        }
        if (e.button.button == SDL_BUTTON_RIGHT) {
          out.kind = down ? Message::Kind::RightDown : Message::Kind::RightUp;
          return true;
        }
        // Other buttons are dropped, though their position is still remembered.
        break;
      }
      default:
        break;
    }
  }
  return false;
}

void postQuit(int code) {
  // Leaves SDL's queue untouched; the next peekMessage reports the quit.
  layer().quitPosted = true;
  layer().quitCode = code;
}

uint32_t ticksMs() { return static_cast<uint32_t>(SDL_GetTicks()); }
void sleepMs(uint32_t ms) { SDL_Delay(ms); }
uint64_t performanceCounter() { return SDL_GetPerformanceCounter(); }
uint64_t performanceFrequency() { return SDL_GetPerformanceFrequency(); }
bool setSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }
void* getProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }
void showCursor(bool visible) {
  if (layer().videoUp) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

// Lists only the first display, starting video if needed; empty when it cannot start. Bits per
// pixel come from each mode's pixel format.
std::vector<DisplayMode> displayModes() {
  std::vector<DisplayMode> modes;
  if (!ensureVideo()) return modes;
  int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m{};
    if (SDL_GetDisplayMode(0, i, &m) == 0) modes.push_back({m.w, m.h, m.refresh_rate, int(SDL_BITSPERPIXEL(m.format))});
  }
  return modes;
}

void messageBox(const char* text, const char* caption) {
  // Written and flushed before any box, so the text reaches stderr even when no box can show; null
  // texts print as empty.
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  std::fflush(stderr);
  if (!layer().boxesShown) return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption ? caption : "", text ? text : "", nullptr);
}

void setMessageBoxesShown(bool shown) { layer().boxesShown = shown; }

// An error opening or stepping the folder ends the listing with what was found, and entries whose
// type cannot be read are skipped. The name must be longer than the extension, so a file named
// exactly ".bmp" is left out for ".bmp", while "A.BMP" matches. Names are sorted by byte value.
std::vector<std::string> listFiles(const std::filesystem::path& folder, const std::string& extension) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code fec;
    if (!it->is_regular_file(fec)) continue;
    std::string name = it->path().filename().string();
    // Extensions match without regard to case, as the folder searches of the original platform did.
    if (name.size() > extension.size() &&
        std::equal(extension.begin(), extension.end(), name.end() - long(extension.size()),
                   [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); })) {
      names.push_back(std::move(name));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool capsLockOn() { return (SDL_GetModState() & KMOD_CAPS) != 0; }

void mousePosition(int& x, int& y) {
  x = layer().mouseX;
  y = layer().mouseY;
}

std::filesystem::path executablePath() {
  std::error_code ec;
  // Reads the link to the running program; an empty path when it cannot be read.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self;
}

std::filesystem::path homeFolder() {
  // HOME wins when set and non-empty; otherwise the password entry of the real user id, read into
  // a 16 KiB buffer, and an empty path if that fails.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

// Setting both thresholds fixes them at 128 KiB, which stops glibc from raising them on its own as
// large blocks are freed, so large freed blocks keep going back to the system.
void keepAllocatorLimits() {
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

}  // namespace platform

#pragma once
// The platform layer: the one window with its OpenGL context, window messages,
// clocks, display modes, message boxes and folder listing. Nothing else in the
// game includes SDL.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Virtual-key values the game logic works with.
namespace vk {
inline constexpr int Back = 0x08;
inline constexpr int Tab = 0x09;
inline constexpr int Return = 0x0D;
inline constexpr int Shift = 0x10;
inline constexpr int Capital = 0x14;
inline constexpr int Escape = 0x1B;
inline constexpr int Space = 0x20;
inline constexpr int PageUp = 0x21;
inline constexpr int PageDown = 0x22;
inline constexpr int End = 0x23;
inline constexpr int Home = 0x24;
inline constexpr int Left = 0x25;
inline constexpr int Up = 0x26;
inline constexpr int Right = 0x27;
inline constexpr int Down = 0x28;
inline constexpr int Delete = 0x2E;
inline constexpr int Digit0 = 0x30;  // '0'..'9' are 0x30..0x39
inline constexpr int LetterA = 0x41; // 'A'..'Z' are 0x41..0x5A
inline constexpr int Numpad0 = 0x60; // numeric pad 0..9 are 0x60..0x69
inline constexpr int Period = 0xBE;
}  // namespace vk

// One window message, already translated for the window procedure.
struct Message {
  enum class Kind {
    Quit, Close, KeyDown, KeyUp, MouseMove, LeftDown, LeftUp, RightUp, RightDown,
    Wheel,         // key: notches, positive away from the player
    Resized,       // x, y: the new client size in pixels
    PointerLeft,   // the pointer left the window
    PointerEntered
  };
  Kind kind = Kind::Quit;
  int key = 0;        // KeyDown / KeyUp: virtual-key value
  int x = 0, y = 0;   // mouse messages: client pixels, y from the top
  int quitCode = 0;   // Quit: the code given to postQuit
  bool alt = false;   // KeyDown: an Alt key was held
  bool repeat = false;  // KeyDown: the key's auto-repeat, not a new press
};

// Maps an SDL key code onto its virtual-key value; 0 for keys the game ignores.
int virtualKeyFromSdl(int sdlKeycode);

struct DisplayMode {
  int width = 0, height = 0, refreshRate = 0;
  int bitsPerPixel = 32;
};

// The one window and its GL context: full screen, or a normal resizable window.
class Window {
public:
  Window() = default;
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Creates the window (cursor hidden over it) at width x height, switching the display
  // to that size when fullscreen; otherwise a resizable window that leaves the display
  // mode alone. False when no window could be made.
  bool create(const char* title, int width, int height, bool fullscreen);
  // Creates the GL context (double buffer, depth, stencil) and makes it current.
  // Shows "ChoosePixelFormat failed" / "SetPixelFormat failed" and posts a quit on failure.
  bool createGlContext();
  // Switches the display of the full-screen window to width x height.
  // "Could Not Enum Display Settings" when the current mode is unknown;
  // "Display Mode Not Compatible" and a posted quit when the size is refused.
  bool setFullscreenMode(int width, int height);
  // Switches at run time, never quitting: full screen takes the display to width x height
  // when it has that mode and covers the desktop as it is otherwise; a window of
  // width x height gives the desktop its mode back. False when nothing changed.
  bool goFullscreen(int width, int height);
  bool goWindowed(int width, int height);
  bool isFullscreen() const { return fullscreen_; }
  // A window's new size (no display mode change).
  void setWindowSize(int width, int height);
  void clientSize(int& width, int& height) const;
  void swapBuffers();
  // Releases the context and the window and gives the desktop its mode back.
  void destroy();
  bool exists() const { return window_ != nullptr; }

private:
  // Full screen where no window manager runs: a window without a border over the display.
  bool coverDisplayAlone(int width, int height);

  void* window_ = nullptr;   // SDL_Window*
  void* context_ = nullptr;  // SDL_GLContext
  bool fullscreen_ = false;
  bool coveringAlone_ = false;
};

// Takes one message off the queue. False when the queue is empty.
bool peekMessage(Message& out);
// Asks the loop to end: the next peekMessage returns Quit with this code.
void postQuit(int code);

uint32_t ticksMs();
// Gives the processor away for about ms milliseconds.
void sleepMs(uint32_t ms);
// Fixes the allocator's trim and mmap limits at their defaults. Left to adapt, glibc raises
// them after the first large block freed (a decoded picture, the shader compiler's work)
// and from then on keeps freed megabytes inside the heap for as long as the process runs.
void keepAllocatorLimits();
uint64_t performanceCounter();
uint64_t performanceFrequency();
// 1 waits for the vertical retrace; false when the driver refuses.
bool setSwapInterval(int interval);
void* getProcAddress(const char* name);
void showCursor(bool visible);

// Modes of the first display, as the driver lists them.
std::vector<DisplayMode> displayModes();

// Shows a modal box with an OK button and prints the text on standard error.
void messageBox(const char* text, const char* caption);
// Tests that drive the engine turn the box off; the text still goes to stderr.
void setMessageBoxesShown(bool shown);

// File names (not paths) in folder ending in extension (".lvx", any case), sorted by name.
std::vector<std::string> listFiles(const std::filesystem::path& folder, const std::string& extension);

bool capsLockOn();
// Last known pointer position in client pixels.
void mousePosition(int& x, int& y);

// The running program's own file, or an empty path when it cannot be told.
std::filesystem::path executablePath();
// The player's home folder: $HOME, else the account's entry; empty when neither says.
std::filesystem::path homeFolder();

}  // namespace platform

#pragma once
// The game's spine: entry point steps, window and GL set-up, the main loop and
// its screen states, frame timing, and the window procedure.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "gameplay/step.h"
#include "platform/platform.h"

namespace shell {

struct Game;
struct CommandLine;

inline constexpr const char* kWindowTitle = "Korvana";
inline constexpr const char* kLogHeader = "Korvana by Tessark software";

// The digest built into the program ("" when the build has none, so no logo passes).
const char* expectedLogoDigest();

// Takes the command line into the game: the data and player folders (the player's
// folder is made and becomes the working folder), window or full screen, the map to
// play. False, with the reason on standard error, when the run cannot go ahead.
bool prepareRun(Game& game, const CommandLine& commandLine);

// The whole run, in the entry point's order; returns the exit code
// (0 when the logo check fails, 1 when no window can be made or the map named on the
// command line cannot be played, else the quit code).
int runGame(Game& game);

// True when the file's SHA-1, as 40 lower-case hex digits, equals expected.
bool checkLogoDigest(const std::filesystem::path& logo, std::string_view expected);

bool createGameWindow(Game& game, const char* title, int width, int height, bool fullscreen);
void initGl(Game& game, int width, int height);
void resizeViewport(int width, int height);
// The window has a new client size: viewport and mouse mapping follow it.
void clientResized(Game& game, int width, int height);
// Alt+Enter: full screen at the options' size, or a window of that size.
void toggleFullscreen(Game& game);
// The size mouse positions are scaled by into the 1024 x 768 virtual screen: the
// window's client size (the options' size in full screen), or the options' size while
// the window has none.
void mouseSpace(const Game& game, int& width, int& height);
// False when a texture bitmap was missing: the program then ends with code 0.
bool startGame(Game& game);
// With KORVANA_TIMING set (the benchmarks): the time since the last step on standard
// error, and once the logo is first on screen, the time from the start.
void startupStep(const char* step);
// A first start's options file, left by loadOptions to be written once the logo shows
// (game.optionsFileLater); nothing when there is none to write.
void writeLaterOptionsFile(Game& game);
void firstLogoFrameShown();
int mainLoop(Game& game);
void shutdownWindow(Game& game);

// One idle pass of the current screen state.
void idlePass(Game& game);
// Pass end: framesPerSecond from the last playing frame's start to now.
void measureFrameRate(Game& game);
// Start of a playing frame: frame-start counter, frameTimeMs, timeScale.
void beginPlayingFrame(Game& game);
// framesPerSecond for a counter difference, and the timeScale that follows from it.
double framesPerSecondFor(uint64_t elapsedTicks, double counterReciprocal, double previous);
// Bounded as the rules play it: a frame after a long stay in the menus counts as one second.
inline float timeScaleFor(double framesPerSecond) { return gameplay::boundedTimeScale(float(70.0 / framesPerSecond)); }

// ---- input (input.cpp)
void windowProcedure(Game& game, const platform::Message& message);
// Closes the log, lets the terrain go and asks the loop to end (Exit button and ESC on the main menu).
void exitAction(Game& game);
// Camera orbit and height when the mouse rests at a screen edge (playing frame).
void edgeScroll(Game& game);
// Held arrow keys: the orbit turns and tilts (the overview pans) every frame.
void moveCameraByKeys(Game& game);
// How far the pan moves the view from the grid centre, each way.
inline constexpr float kMaxPan = 20.0f;
// Index 0..3 of the HUD camera button at a virtual position, or -1.
int hudCameraButtonAt(int vx, int vy);
// The orbit distance after the wheel turned notches (positive: nearer) through 30, 20
// and 10; the HUD's closest view 1 goes out to 10 and stays where it is going in.
int16_t zoomedDistance(int16_t distance, int notches);
// Orbit distance of each HUD camera button and the fountain point over it.
inline constexpr int16_t kHudCameraDistances[4] = {30, 20, 10, 1};
inline constexpr float kHudFountainX[4] = {700, 765, 828, 892};
inline constexpr float kHudFountainY = 747;
// End of a playing frame: the fountain follows the pointer over the camera buttons.
void hoverTestCameraButtons(Game& game);

}  // namespace shell

#pragma once
// The game's spine: entry point steps, window and GL set-up, the main loop and frame
// timing. The screens are the table's (screen_table.h), the messages the window
// procedure's (input.h).
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/platform.h"
// What the loop is made of, for the callers of the whole game (main and the tests).
#include "shell/camera_input.h"
#include "shell/frame_timing.h"
#include "shell/input.h"
#include "shell/screen.h"
#include "shell/startup_timing.h"
#include "shell/viewport.h"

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
// False when a texture bitmap was missing: the program then ends with code 0.
bool startGame(Game& game);
int mainLoop(Game& game);
void shutdownWindow(Game& game);

// One idle pass: the current screen's frame (screen_table.h).
void idlePass(Game& game);
}  // namespace shell

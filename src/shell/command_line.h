#pragma once
// The game's command line. Without options it starts full screen on the logo screen,
// as it always has.
#include <filesystem>
#include <string>

namespace shell {

struct CommandLine {
  bool help = false;
  bool window = false;              // --window: a resizable window instead of full screen
  std::filesystem::path map;        // --map FILE: straight into a custom run of that map
  std::filesystem::path replay;     // --replay FILE: shows that recorded run
  std::filesystem::path dataDir;    // --data-dir DIR
  std::filesystem::path userDir;    // --user-dir DIR
  std::string error;                // not empty: the arguments were not understood
};

CommandLine parseCommandLine(int argc, const char* const* argv);

// What --help prints.
extern const char* const kGameHelp;

}  // namespace shell

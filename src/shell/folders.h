#pragma once
// Where the game reads its data and keeps the player's files. Run from its own folder
// (build/game) the working folder is both; installed (<prefix>/bin/korvana beside
// <prefix>/share/korvana) the data comes from the prefix and the player's files
// (kv.cfg, level, log.txt, replays, custom maps) live in $XDG_DATA_HOME/korvana.
#include <filesystem>
#include <string>
#include <string_view>

namespace shell {

inline constexpr const char* kInstalledDataFolder = "share/korvana";

// What the folders are worked out from.
struct FolderFacts {
  std::filesystem::path executable;     // the running program ("" when unknown)
  std::filesystem::path workingFolder;  // absolute
  std::string xdgDataHome;              // $XDG_DATA_HOME, "" when unset
  std::filesystem::path home;           // the player's home folder
  std::filesystem::path dataOption;     // --data-dir, "" when not given
  std::filesystem::path userOption;     // --user-dir, "" when not given
};

struct Folders {
  // The data folder, as paths to data files are built from it: empty when it is the
  // user folder (the game then works there with the relative paths it always used),
  // absolute otherwise.
  std::filesystem::path data;
  // The player's folder, absolute; the game makes it its working folder.
  std::filesystem::path user;
  bool installed = false;
};

// <prefix>/share/korvana when the program runs as <prefix>/bin/<name> and that folder
// exists; empty otherwise.
std::filesystem::path installedDataFolder(const std::filesystem::path& executable);
// $XDG_DATA_HOME/korvana, or ~/.local/share/korvana when the variable is unset, empty or
// not an absolute path.
std::filesystem::path userDataFolder(std::string_view xdgDataHome, const std::filesystem::path& home);

Folders findFolders(const FolderFacts& facts);

// A data file's path ("grafika/logo.bmp" stays as it is when the data folder is the working folder).
std::string dataFile(const Folders& folders, std::string_view relative);
// The data folder as a root for the loaders that join paths themselves ("." when it is the working folder).
std::string dataRoot(const Folders& folders);

}  // namespace shell

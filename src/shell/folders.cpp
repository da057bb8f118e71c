/*
 * Works out where the game reads its data and where it keeps the player's files, from the facts
 * gathered at start-up, and builds data paths from that choice. findFolders first asks
 * installedDataFolder whether the program sits in a bin folder beside an existing share/korvana. A
 * --data-dir or --user-dir option always wins, and a relative one is taken from the working
 * folder. Without options, an installed run uses the prefix's data and the XDG user folder, while
 * any other run uses the working folder for both. When data and user come out as one folder, data
 * stays empty, so dataFile and dataRoot hand back relative paths.
 */
#include "shell/folders.h"

#include <system_error>

namespace shell {
namespace fs = std::filesystem;

namespace {

// Normal form without a trailing separator, so "/a/b/" and "/a/b" are one folder.
fs::path normalFolder(const fs::path& p) {
  fs::path n = p.lexically_normal();
  // "/a/b/" normalizes to a path with an empty file name, and parent_path drops that trailing
  // separator; a bare root such as "/" has no relative path and stays as it is.
  if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
  return n;
}

fs::path absoluteFrom(const fs::path& base, const fs::path& p) { return normalFolder(p.is_absolute() ? p : base / p); }

bool sameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // equivalent fails when either folder does not exist yet; the error code keeps it from throwing,
  // and the lexical comparison then decides.
  if (fs::equivalent(a, b, ec)) return true;
  return normalFolder(a) == normalFolder(b);
}

}  // namespace

fs::path installedDataFolder(const fs::path& executable) {
  if (executable.empty()) return {};
  const fs::path bin = executable.parent_path();
  if (bin.filename() != "bin") return {};
  const fs::path data = bin.parent_path() / kInstalledDataFolder;
  std::error_code ec;
  return fs::is_directory(data, ec) ? normalFolder(data) : fs::path();
}

fs::path userDataFolder(std::string_view xdgDataHome, const fs::path& home) {
  const fs::path xdg(xdgDataHome);
  if (!xdg.empty() && xdg.is_absolute()) return normalFolder(xdg / "korvana");
  return normalFolder(home / ".local" / "share" / "korvana");
}

Folders findFolders(const FolderFacts& facts) {
  Folders f;
  const fs::path installed = installedDataFolder(facts.executable);
  f.installed = !installed.empty();
  fs::path data = facts.workingFolder;
  if (!facts.dataOption.empty())
    data = absoluteFrom(facts.workingFolder, facts.dataOption);
  else if (f.installed)
    data = installed;
  if (!facts.userOption.empty())
    f.user = absoluteFrom(facts.workingFolder, facts.userOption);
  else if (f.installed)
    f.user = userDataFolder(facts.xdgDataHome, facts.home);
  else
    f.user = facts.workingFolder;
  // With --data-dir pointing at the user folder, or in an uninstalled run without options, data
  // stays empty.
  if (!sameFolder(data, f.user)) f.data = data;
  return f;
}

std::string dataFile(const Folders& folders, std::string_view relative) {
  if (folders.data.empty()) return std::string(relative);
  return (folders.data / relative).string();
}

std::string dataRoot(const Folders& folders) { return folders.data.empty() ? "." : folders.data.string(); }

}  // namespace shell

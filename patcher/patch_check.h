#pragma once
// What patcher.exe checks before it writes anything: every entry of patch.dat
// must name a file inside the game folder, keep its data inside the archive, and
// fit beside the other entries and the folder as it is (no name twice, no entry
// inside another, no folder where a file goes, no file where a folder goes).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "levelfiles/dpack.h"

namespace patcher {

// A path that stays inside the game folder: relative, forward slashes only,
// no empty, "." or ".." component, no control characters, no '\' or ':'.
bool safeRelativePath(const std::string& path, std::string& why);

// The folders a relative path lies in, outermost first: "a/b/c" gives "a", "a/b".
std::vector<std::string> foldersOf(const std::string& path);

// Why a safe relative path would lead out of the game folder (the working folder), or
// nothing: a link on its way (a folder or the file itself), or a folder on its way that
// resolves outside the game folder.
std::optional<std::string> leavesTheFolder(const std::string& path);

struct PatchFile {
  std::string path;  // relative to the game folder
  size_t offset = 0;  // of its data in the archive's bytes
  size_t size = 0;
};

// The files of a patch whose directory is dir and whose whole archive is
// archiveBytes long. On any refused entry the result is empty and refusals holds
// one line per refused entry.
std::vector<PatchFile> checkPatch(const levelfiles::DPackDirectory& dir, size_t archiveBytes,
                                  std::vector<std::string>& refusals);

}  // namespace patcher

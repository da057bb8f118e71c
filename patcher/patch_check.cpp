#include "patch_check.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>

#include <set>

namespace patcher {

bool safeRelativePath(const std::string& path, std::string& why) {
  if (path.empty()) { why = "empty name"; return false; }
  if (path[0] == '/') { why = "absolute path"; return false; }
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7f) { why = "control character in the name"; return false; }
    if (c == '\\' || c == ':') { why = "'\\' or ':' in the name"; return false; }
  }
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part.empty() || part == ".") { why = "empty or '.' component"; return false; }
    if (part == "..") { why = "'..' component"; return false; }
    start = end + 1;
  }
  return true;
}

std::vector<std::string> foldersOf(const std::string& path) {
  std::vector<std::string> folders;
  for (size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1))
    folders.push_back(path.substr(0, at));
  return folders;
}

std::optional<std::string> leavesTheFolder(const std::string& path) {
  // A link anywhere on the way, the file itself included, is refused outright: what it
  // points at can change between this check and the writes.
  std::vector<std::string> steps = foldersOf(path);
  steps.push_back(path);
  std::string deepest;  // the deepest folder of the way that exists
  for (const std::string& step : steps) {
    struct stat st{};
    if (::lstat(step.c_str(), &st) != 0) break;
    if (S_ISLNK(st.st_mode)) return "\"" + step + "\" is a link";
    if (S_ISDIR(st.st_mode)) deepest = step;
  }
  // And the folder it goes into, resolved, lies inside the game folder.
  char* base = ::realpath(".", nullptr);
  char* resolved = ::realpath(deepest.empty() ? "." : deepest.c_str(), nullptr);
  std::optional<std::string> why;
  if (!base || !resolved) {
    why = "its folder cannot be resolved";
  } else {
    const std::string root = base, there = resolved;
    if (there != root && there.compare(0, root.size() + 1, root + "/") != 0)
      why = "\"" + deepest + "\" lies outside the game folder";
  }
  std::free(base);
  std::free(resolved);
  return why;
}

namespace {

// Why the file at a safe path cannot be written alongside the others of the patch, or
// nothing: named twice, inside another entry, a folder (or anything but a file) where
// it goes, or a file where one of its folders goes.
std::optional<std::string> conflictOf(const std::string& path, const std::multiset<std::string>& names) {
  if (names.count(path) > 1) return "it is named twice";
  if (std::optional<std::string> outside = leavesTheFolder(path)) return outside;
  for (const std::string& folder : foldersOf(path)) {
    if (names.count(folder) != 0) return "\"" + folder + "\" is a file of the patch, not a folder";
    struct stat st{};
    if (::stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return "\"" + folder + "\" is not a folder";
  }
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return S_ISDIR(st.st_mode) ? "a folder of that name is there" : "something other than a file is there";
  return std::nullopt;
}

}  // namespace

std::vector<PatchFile> checkPatch(const levelfiles::DPackDirectory& dir, size_t archiveBytes,
                                  std::vector<std::string>& refusals) {
  std::vector<PatchFile> files;
  refusals.clear();
  std::multiset<std::string> names;
  for (const auto& entry : dir.entries) names.insert(entry.secondName);
  for (const auto& entry : dir.entries) {
    std::string why;
    if (!safeRelativePath(entry.secondName, why)) {
      refusals.push_back("refused \"" + entry.secondName + "\": " + why);
      continue;
    }
    const int64_t start = int64_t(dir.dataBase) + entry.offset;
    if (!levelfiles::entryInsideFile(dir, entry) || start + entry.size > int64_t(archiveBytes)) {
      refusals.push_back("refused \"" + entry.secondName + "\": its data lies outside patch.dat");
      continue;
    }
    if (std::optional<std::string> conflict = conflictOf(entry.secondName, names)) {
      refusals.push_back("refused \"" + entry.secondName + "\": " + *conflict);
      continue;
    }
    files.push_back({entry.secondName, size_t(start), size_t(entry.size)});
  }
  if (!refusals.empty()) files.clear();
  return files;
}

}  // namespace patcher

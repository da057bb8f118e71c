#include "patch_check.h"

#include <sys/stat.h>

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

namespace {

// Why the file at a safe path cannot be written alongside the others of the patch, or
// nothing: named twice, inside another entry, a folder (or anything but a file) where
// it goes, or a file where one of its folders goes.
std::optional<std::string> conflictOf(const std::string& path, const std::multiset<std::string>& names) {
  if (names.count(path) > 1) return "it is named twice";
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

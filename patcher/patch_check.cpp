#include "patch_check.h"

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

std::vector<PatchFile> checkPatch(const levelfiles::DPackDirectory& dir, size_t archiveBytes,
                                  std::vector<std::string>& refusals) {
  std::vector<PatchFile> files;
  refusals.clear();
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
    files.push_back({entry.secondName, size_t(start), size_t(entry.size)});
  }
  if (!refusals.empty()) files.clear();
  return files;
}

}  // namespace patcher

// patcher.exe: applies "patch.dat" of the working folder (the game folder).
// The patch is a dPack archive; each entry's second name is the path of a file
// relative to the game folder, and its data the file's new contents. The
// whole patch is checked before anything is written: one entry naming an
// absolute path, a ".." component or data outside the archive refuses all of
// it. Each file is replaced through a temporary file and a rename, so a file
// is either old or new, never half-written. "patch.log" tells what happened;
// patch.dat is removed once every file was replaced.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/safe_file.h"
#include "levelfiles/dpack.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPatchFile = "patch.dat";
constexpr const char* kLogFile = "patch.log";
constexpr size_t kMaxPatchBytes = size_t(256) << 20;

// A path that stays inside the game folder: relative, forward slashes only,
// no empty, "." or ".." component, no control characters.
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

struct Report {
  std::string text;
  void line(const std::string& s) { text += s + "\n"; }
  void save() const {
    common::writeFileAtomically(kLogFile, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  }
};

int fail(Report& report, const std::string& why) {
  report.line(why);
  report.line("nothing was changed; patch.dat is kept");
  report.save();
  return 1;
}

}  // namespace

int main() {
  Report report;
  levelfiles::DPackDirectory dir;
  switch (levelfiles::readPackDirectory(kPatchFile, dir)) {
    case levelfiles::PackStatus::Ok: break;
    case levelfiles::PackStatus::CannotOpen: return fail(report, "cannot open patch.dat");
    case levelfiles::PackStatus::NotAccepted: return fail(report, "patch.dat is not an accepted dPack archive");
    case levelfiles::PackStatus::Damaged: return fail(report, "patch.dat is damaged: its directory ends early");
  }
  auto bytes = common::readWholeFile(kPatchFile, kMaxPatchBytes);
  if (!bytes) return fail(report, "cannot read patch.dat");
  report.line("applying patch.dat: " + std::to_string(dir.entries.size()) + " files");

  bool refused = false;
  for (const auto& entry : dir.entries) {
    std::string why;
    if (!safeRelativePath(entry.secondName, why)) {
      report.line("refused \"" + entry.secondName + "\": " + why);
      refused = true;
    } else if (!levelfiles::entryInsideFile(dir, entry) ||
               int64_t(dir.dataBase) + entry.offset + entry.size > int64_t(bytes->size())) {
      report.line("refused \"" + entry.secondName + "\": its data lies outside patch.dat");
      refused = true;
    }
  }
  if (refused) return fail(report, "the patch was refused");

  size_t replaced = 0;
  for (const auto& entry : dir.entries) {
    fs::path target = entry.secondName;
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    struct stat old{};
    bool existed = ::stat(target.c_str(), &old) == 0;
    const uint8_t* data = bytes->data() + dir.dataBase + entry.offset;
    if (!common::writeFileAtomically(target, {data, static_cast<size_t>(entry.size)})) {
      report.line("cannot write \"" + entry.secondName + "\"");
      continue;
    }
    // A replaced program must stay a program.
    if (existed) ::chmod(target.c_str(), old.st_mode & 07777);
    report.line("replaced " + entry.secondName + " (" + std::to_string(entry.size) + " bytes)");
    ++replaced;
  }
  if (replaced != dir.entries.size()) {
    report.line(std::to_string(replaced) + " of " + std::to_string(dir.entries.size()) +
                " files replaced; patch.dat is kept");
    report.save();
    return 1;
  }
  std::error_code ec;
  fs::remove(kPatchFile, ec);
  report.line("done: " + std::to_string(replaced) + " files replaced, patch.dat removed");
  report.save();
  return 0;
}

// patcher.exe: applies "patch.dat" of the working folder (the game folder).
// The patch is a dPack archive; each entry's second name is the path of a file
// relative to the game folder, and its data the file's new contents. The
// whole patch is checked before anything is written: one entry naming an
// absolute path, a ".." component or data outside the archive refuses all of
// it. Each file is replaced through a temporary file and a rename, so a file
// is either old or new, never half-written. "patch.log" tells what happened;
// patch.dat is removed once every file was replaced.
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/safe_file.h"
#include "levelfiles/dpack.h"
#include "patch_check.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPatchFile = "patch.dat";
constexpr const char* kLogFile = "patch.log";
constexpr size_t kMaxPatchBytes = size_t(256) << 20;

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
  // A file past a file-size limit then fails and is reported instead of ending the patcher.
  std::signal(SIGXFSZ, SIG_IGN);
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

  std::vector<std::string> refusals;
  const std::vector<patcher::PatchFile> files = patcher::checkPatch(dir, bytes->size(), refusals);
  for (const auto& line : refusals) report.line(line);
  if (!refusals.empty()) return fail(report, "the patch was refused");

  size_t replaced = 0;
  for (const auto& file : files) {
    fs::path target = file.path;
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    struct stat old{};
    bool existed = ::stat(target.c_str(), &old) == 0;
    if (!common::writeFileAtomically(target, {bytes->data() + file.offset, file.size})) {
      report.line("cannot write \"" + file.path + "\"");
      continue;
    }
    // A replaced program must stay a program.
    if (existed) ::chmod(target.c_str(), old.st_mode & 07777);
    report.line("replaced " + file.path + " (" + std::to_string(file.size) + " bytes)");
    ++replaced;
  }
  if (replaced != files.size()) {
    report.line(std::to_string(replaced) + " of " + std::to_string(files.size()) +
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

// patcher.exe: applies "patch.dat" of the working folder (the game folder).
// The patch is a dPack archive; each entry's second name is the path of a file
// relative to the game folder, and its data the file's new contents. The patch
// applies whole or not at all. It is checked before anything is written: one
// entry naming an absolute path or a ".." component, with data outside the
// archive, named twice, lying inside another entry ("readme.txt" and
// "readme.txt/x"), or where the folder holds a folder, or a file where a folder
// is needed, or where a link (or a folder resolving outside the game folder) lies on
// its way, refuses all of it. Then every new file is written beside its target;
// only when all are written are they renamed into place, the old files kept
// aside until the last rename, and put back when one rename fails. "patch.log"
// tells what happened; patch.dat is removed only once every file was replaced.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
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

std::string lastError() { return std::strerror(errno); }

// One file of the patch on its way into place.
struct Change {
  std::string name;
  size_t size = 0;
  fs::path staged;  // the new contents, beside the target
  fs::path backup;  // the old file while the others are renamed; empty when there was none
  bool moved = false;  // the old file left its place for the backup (no hard link)
  bool done = false;   // the new contents are in place
};

// Keeps the old file under a second name beside it; the target stays in place when the
// folder allows hard links.
bool keepOldFile(Change& c) {
  c.backup = c.staged.string() + ".old";
  if (::link(c.name.c_str(), c.backup.c_str()) == 0) return true;
  if (errno != EEXIST && ::rename(c.name.c_str(), c.backup.c_str()) == 0) {
    c.moved = true;
    return true;
  }
  c.backup.clear();
  return false;
}

class Patch {
 public:
  explicit Patch(Report& report) : report_(report) {}

  // Writes every file beside its target, making the folders it needs.
  bool stage(const levelfiles::DPackDirectory& dir, const std::vector<uint8_t>& bytes) {
    for (const auto& entry : dir.entries) {
      // Once more as the folders are made: the check before may be a moment old.
      if (std::optional<std::string> outside = patcher::leavesTheFolder(entry.secondName)) {
        report_.line("refused \"" + entry.secondName + "\": " + *outside);
        return false;
      }
      for (const std::string& folder : patcher::foldersOf(entry.secondName)) {
        if (fs::exists(folder)) continue;
        if (::mkdir(folder.c_str(), 0755) != 0) {
          report_.line("cannot make the folder \"" + folder + "\": " + lastError());
          return false;
        }
        made_.push_back(folder);
      }
      Change c;
      c.name = entry.secondName;
      c.size = size_t(entry.size);
      const uint8_t* data = bytes.data() + dir.dataBase + entry.offset;
      common::AtomicFileWriter out;
      std::optional<fs::path> staged;
      if (out.open(c.name) && out.write(data, c.size)) staged = out.stage();
      if (!staged) {
        report_.line("cannot write \"" + c.name + "\"");
        return false;
      }
      c.staged = *staged;
      changes_.push_back(std::move(c));
    }
    return true;
  }

  // Renames every staged file into place; on the first failure puts back all before it.
  bool commit() {
    for (Change& c : changes_) {
      struct stat st{};
      const bool existed = ::lstat(c.name.c_str(), &st) == 0;
      if (existed && !keepOldFile(c)) {
        report_.line("cannot replace \"" + c.name + "\": " + lastError());
        return false;
      }
      if (::rename(c.staged.c_str(), c.name.c_str()) != 0) {
        report_.line("cannot replace \"" + c.name + "\": " + lastError());
        // A hard link is only a second name of the file still in place; a moved file
        // must come back (rollBack reports it when it cannot).
        if (!c.moved || ::rename(c.backup.c_str(), c.name.c_str()) == 0) {
          if (!c.moved && !c.backup.empty()) ::unlink(c.backup.c_str());
          c.backup.clear();
        }
        return false;
      }
      c.done = true;
    }
    return true;
  }

  // Undoes what commit did, newest first, and removes what stage left. The number of
  // files that could not be put back (their old contents stay in their backups).
  int rollBack() {
    int lost = 0;
    for (auto c = changes_.rbegin(); c != changes_.rend(); ++c) {
      if (c->done) {
        const bool back = c->backup.empty() ? ::unlink(c->name.c_str()) == 0
                                            : ::rename(c->backup.c_str(), c->name.c_str()) == 0;
        if (back) {
          report_.line(c->backup.empty() ? "removed the new " + c->name : "put back the old " + c->name);
        } else {
          report_.line("cannot put back \"" + c->name + "\": " + lastError() +
                       (c->backup.empty() ? "" : "; its old contents are in \"" + c->backup.string() + "\""));
          ++lost;
        }
      } else {
        ::unlink(c->staged.c_str());
        if (!c->backup.empty()) {
          report_.line("cannot put back \"" + c->name + "\"; its old contents are in \"" + c->backup.string() + "\"");
          ++lost;
        }
      }
    }
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) ::rmdir(folder->c_str());
    return lost;
  }

  // Every file is in place: the old ones go, and the renames are made durable.
  void finish() {
    std::set<fs::path> folders;
    for (const Change& c : changes_) {
      if (!c.backup.empty()) ::unlink(c.backup.c_str());
      folders.insert(fs::path(c.name).parent_path());
      report_.line("replaced " + c.name + " (" + std::to_string(c.size) + " bytes)");
    }
    for (const fs::path& folder : folders) {
      const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
      if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
      }
    }
  }

  size_t size() const { return changes_.size(); }

 private:
  Report& report_;
  std::vector<Change> changes_;
  std::vector<std::string> made_;  // folders made for new files, outermost first
};

}  // namespace

constexpr const char* kUsage =
    "usage: patcher.exe\n"
    "Applies patch.dat of the working folder (the game folder) to the game's files, whole\n"
    "or not at all, removes it once every file is replaced and tells what it did in\n"
    "patch.log. The game starts it after downloading an update.\n"
    "\n"
    "  -h, --help   show this help and end\n";

int main(int argc, char** argv) {
  if (argc > 1) {
    const bool help = argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"));
    std::fputs(help ? kUsage : "patcher.exe takes no arguments\n", help ? stdout : stderr);
    if (!help) std::fputs(kUsage, stderr);
    return help ? 0 : 2;
  }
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
  patcher::checkPatch(dir, bytes->size(), refusals);
  for (const auto& line : refusals) report.line(line);
  if (!refusals.empty()) return fail(report, "the patch was refused");

  Patch patch(report);
  if (!patch.stage(dir, *bytes) || !patch.commit()) {
    const int lost = patch.rollBack();
    if (lost == 0) return fail(report, "the patch was not applied");
    report.line(std::to_string(lost) + " old files could not be put back; patch.dat is kept");
    report.save();
    return 1;
  }
  patch.finish();
  std::error_code ec;
  fs::remove(kPatchFile, ec);
  report.line("done: " + std::to_string(patch.size()) + " files replaced, patch.dat removed");
  report.save();
  return 0;
}

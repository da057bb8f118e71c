/*
 * Replaces files with POSIX calls so that readers see either the old or the new contents. open
 * creates a uniquely named hidden temporary beside the target, write appends to it, stage fsyncs
 * and closes it, and commit renames it over the target and then syncs the folder. The writer owns
 * the temporary's descriptor until stage, commit or discard, and the destructor discards, so an
 * abandoned open writer leaves neither a descriptor nor a temporary. writeFileNoReplace reuses
 * open, write and stage but names the result with link, so an existing file is not overwritten.
 * readWholeFile is the bounded read side.
 */
#include "common/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace common {

namespace {

void syncFolder(const std::filesystem::path& dir) {
  // Errors are ignored here because the data is already synced; an empty parent path means the
  // current folder.
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { discard(); }

bool AtomicFileWriter::open(const std::filesystem::path& target) {
  // Reopening first drops any temporary left from an earlier open.
  discard();
  if (target.empty() || !target.has_filename()) return false;
  // For target saves/game.dat the template is saves/.game.dat.tmp-XXXXXX; mkstemp replaces the Xs
  // in place, so tmpl then holds the real name.
  std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return false;
  // mkstemp creates 0600; keep the mode of the file being replaced, else a plain 0644.
  mode_t mode = 0644;
  struct stat st {};
  // Only the permission bits of an existing regular file are copied; a missing or non-regular
  // target gets 0644.
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  if (::fchmod(fd, mode) != 0) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    return false;
  }
  fd_ = fd;
  failed_ = false;
  target_ = target;
  temp_ = tmpl;
  return true;
}

bool AtomicFileWriter::write(const void* data, size_t count) {
  // After one failed write, later writes and the commit also fail, so a partly written temporary
  // never reaches the target.
  if (fd_ < 0 || failed_) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  while (count > 0) {
    const ssize_t w = ::write(fd_, p, count);
    if (w < 0) {
      // A write interrupted by a signal is retried, and a short write continues from where it
      // stopped.
      if (errno == EINTR) continue;
      failed_ = true;
      return false;
    }
    p += w;
    count -= size_t(w);
  }
  return true;
}

std::optional<std::filesystem::path> AtomicFileWriter::stage() {
  if (fd_ < 0) return std::nullopt;
  bool ok = !failed_ && ::fsync(fd_) == 0;
  // close runs even when fsync failed, so the descriptor is released, and a failed close also
  // fails the stage.
  ok = (::close(fd_) == 0) && ok;
  fd_ = -1;
  if (!ok) {
    ::unlink(temp_.c_str());
    return std::nullopt;
  }
  return temp_;
}

bool AtomicFileWriter::commit() {
  const std::optional<std::filesystem::path> staged = stage();
  if (!staged) return false;
  // The temporary lies in the target's folder, so rename replaces the target in one step; on
  // failure the target keeps its old contents.
  if (::rename(staged->c_str(), target_.c_str()) != 0) {
    ::unlink(staged->c_str());
    return false;
  }
  // Make the rename itself durable; a failure here no longer endangers the data.
  syncFolder(target_.parent_path());
  return true;
}

void AtomicFileWriter::discard() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(temp_.c_str());
  fd_ = -1;
}

bool writeFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> data) {
  AtomicFileWriter w;
  return w.open(target) && w.write(data.data(), data.size()) && w.commit();
}

NoReplaceResult writeFileNoReplace(const std::filesystem::path& target, std::span<const uint8_t> data) {
  AtomicFileWriter w;
  if (!w.open(target) || !w.write(data.data(), data.size())) return NoReplaceResult::Failed;
  const std::optional<std::filesystem::path> staged = w.stage();
  if (!staged) return NoReplaceResult::Failed;
  // link() names the synced temporary atomically and refuses a name that exists.
  const int linked = ::link(staged->c_str(), target.c_str());
  // errno is saved before the unlink below can change it.
  const int linkError = errno;
  ::unlink(staged->c_str());
  // The temporary name is removed either way; after a successful link the data remains reachable
  // under target.
  if (linked != 0) return linkError == EEXIST ? NoReplaceResult::Exists : NoReplaceResult::Failed;
  syncFolder(target.parent_path());
  return NoReplaceResult::Written;
}

std::optional<std::vector<uint8_t>> readWholeFile(const std::filesystem::path& path, size_t maxBytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::vector<uint8_t> out;
  uint8_t buf[65536];
  bool ok = true;
  for (;;) {
    const size_t got = std::fread(buf, 1, sizeof buf, f);
    // Subtracting from maxBytes cannot wrap because out never grows past it. With maxBytes 100000,
    // the second read may add at most 34464 bytes: a 100000-byte file fits, a 100001-byte one
    // fails.
    if (got > maxBytes - out.size()) {
      ok = false;
      break;
    }
    out.insert(out.end(), buf, buf + got);
    // A short read means end of file or an error, which ferror tells apart; a file whose size is a
    // multiple of 64 KB needs one more read that returns 0.
    if (got < sizeof buf) {
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace common

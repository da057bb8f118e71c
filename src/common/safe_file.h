#pragma once
// Whole-file reading with a size bound, and writing that never leaves a
// half-written file: a temporary in the same folder, flushed, then renamed.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace common {

// Writes data to a temporary file next to target, syncs it and renames it over
// target. On any failure the temporary is removed and target is untouched.
bool writeFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> data);

// The same for output produced piece by piece: open, write, then commit.
// Destroying the writer without a successful commit removes the temporary.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  bool open(const std::filesystem::path& target);
  bool write(const void* data, size_t count);
  // Syncs, closes and renames over the target; true when all of it succeeded.
  bool commit();
  // For a change of several files at once: syncs and closes the temporary and hands its
  // path over (it lies beside the target, with the target's mode); the caller renames it
  // into place or removes it. Nothing when that failed (the temporary is then removed).
  std::optional<std::filesystem::path> stage();
  void discard();
  bool isOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  bool failed_ = false;
  std::filesystem::path target_;
  std::filesystem::path temp_;
};

// Writes data as a new file target and never replaces one: the bytes go to a synced
// temporary beside it first, then link() gives it the name, which fails when the name is
// taken. So a reader sees no file or the whole one, and a file someone else put there in
// the meantime is kept. The temporary is removed either way.
enum class NoReplaceResult { Written, Exists, Failed };
NoReplaceResult writeFileNoReplace(const std::filesystem::path& target, std::span<const uint8_t> data);

// The whole file, or nothing when it cannot be opened or read, or holds more than maxBytes.
std::optional<std::vector<uint8_t>> readWholeFile(const std::filesystem::path& path, size_t maxBytes);

}  // namespace common

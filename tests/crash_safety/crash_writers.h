#pragma once
// The writers whose files must survive a crash, each behind one small interface, so
// the kill loop and the file-size test run every one of them the same way. A writer
// numbers the contents it writes: version 0 is what prepare() leaves, version n what
// the n-th write leaves. Adding a writer is one more entry in crashWriters().
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace crash_safety {

namespace fs = std::filesystem;

class CrashWriter {
 public:
  virtual ~CrashWriter() = default;
  virtual std::string name() const = 0;
  // Leaves version 0 in an empty folder.
  virtual void prepare(const fs::path& dir) = 0;
  // What the program does once before it writes (a database is opened, say).
  virtual bool open(const fs::path& dir) { (void)dir; return true; }
  // Writes version n with the program's own writer; whether that writer reported success.
  virtual bool write(const fs::path& dir, int n) = 0;
  // Whether the folder holds version n, whole.
  virtual bool holds(const fs::path& dir, int n) = 0;
};

const std::vector<std::unique_ptr<CrashWriter>>& crashWriters();
CrashWriter* findCrashWriter(const std::string& name);

}  // namespace crash_safety

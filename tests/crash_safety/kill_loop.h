#pragma once
// Proving that a writer is crash-safe: its helper process is killed (SIGKILL) at
// random moments while it writes in a loop, and after every kill the folder must
// hold a whole version: the last one the helper reported written, or the one it was
// writing. And under a file-size limit a write must fail, say so, and keep the old file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "crash_writers.h"

namespace crash_safety {

struct KillLoopReport {
  int rounds = 0;
  int heldLastWritten = 0;  // rounds that found the last version reported written
  int heldNext = 0;         // rounds that found the next one: written, killed before it said so
  std::string failure;      // what the first bad round found; empty when every round was good
};

// helper is the crash_writer program; dir starts empty. Each round is bounded by
// roundTimeoutMs; the kill falls within about two writes of the first one.
KillLoopReport runKillLoop(const std::string& helper, CrashWriter& writer, const fs::path& dir, int rounds,
                           uint32_t seed, int roundTimeoutMs = 10000);

// Runs "crash_writer WRITER DIR once n [limit]" and returns its exit status (-1 when it
// did not end normally).
int runOnce(const std::string& helper, const std::string& writer, const fs::path& dir, int n,
            std::optional<uint64_t> fileSizeLimit = std::nullopt);

// The folder's files with their sizes, for failure messages.
std::string describeFolder(const fs::path& dir);

}  // namespace crash_safety

#pragma once
// Shared by the fuzz targets: a scratch folder for the readers that take a path,
// a way to cut one input into parts, and the check that stops a run on a finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace fuzz {

// Stops the run (libFuzzer saves the input as a finding) when a reader broke a promise.
#define FUZZ_REQUIRE(condition)                                                         \
  do {                                                                                 \
    if (!(condition)) {                                                                \
      std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)

// A folder of this process, on a memory file system when there is one (the readers
// sync what they write), removed when the process ends normally.
inline const std::filesystem::path& scratchDir() {
  struct Dir {
    std::filesystem::path path;
    Dir() {
      std::error_code ec;
      std::filesystem::path base = "/dev/shm";
      if (::access(base.c_str(), W_OK) != 0) base = std::filesystem::temp_directory_path();
      path = base / ("korvana-fuzz-" + std::to_string(::getpid()));
      std::filesystem::create_directories(path, ec);
    }
    ~Dir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static Dir dir;
  return dir.path;
}

inline bool writeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // An empty input's span may hold no pointer at all, which fwrite must not be given.
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Takes a part off the front of an input: one length byte, then that many bytes
// (fewer when the input ends first). What follows stays in `rest`.
inline std::span<const uint8_t> takePart(std::span<const uint8_t>& rest) {
  if (rest.empty()) return {};
  const size_t n = std::min<size_t>(rest[0], rest.size() - 1);
  std::span<const uint8_t> part = rest.subspan(1, n);
  rest = rest.subspan(1 + n);
  return part;
}

inline std::string_view text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace fuzz

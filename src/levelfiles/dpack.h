#pragma once
// dPack archives: a banner with the format version, a directory of named
// entries and their data. The game reads them; our tools also write them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace levelfiles {

inline constexpr const char* kPackBanner = "dPack v1.546. by Tessark software";

struct DPackEntry {
  std::string firstName;   // not interpreted
  std::string secondName;  // the lookup name
  int32_t reserved = 0;
  int32_t offset = 0;      // data starts at data base + offset
  int32_t size = 0;
};

struct DPackDirectory {
  uint16_t reserved = 0;
  int32_t dataBase = 0;
  int64_t fileSize = 0;
  std::vector<DPackEntry> entries;
};

enum class PackStatus {
  Ok,
  CannotOpen,   // the file cannot be opened or read
  NotAccepted,  // banner missing or version below 1.546
  Damaged,      // the directory ends before its entry count
};

// Reads the banner and the whole directory.
PackStatus readPackDirectory(const std::filesystem::path& archive, DPackDirectory& dir);

// Whether the entry's data lies wholly inside the archive file.
bool entryInsideFile(const DPackDirectory& dir, const DPackEntry& entry);

// Entry count; 0 when the archive cannot be opened, is not accepted or is damaged.
uint16_t countPackEntries(const std::filesystem::path& archive);

// An open entry. The archive file stays open until the stream is closed or destroyed.
class DPackStream {
 public:
  static constexpr uint8_t kPassedEnd = 1;  // flags bit 0: a read would have passed the end

  DPackStream(std::FILE* file, int32_t size, int32_t start, std::string archivePath);
  ~DPackStream();
  DPackStream(const DPackStream&) = delete;
  DPackStream& operator=(const DPackStream&) = delete;

  // Closes the archive file; false when closing failed.
  bool close();

  std::FILE* file = nullptr;
  int32_t size = 0;
  int32_t start = 0;
  int32_t position = 0;
  uint8_t flags = 0;
  std::string archivePath;
};

// Finds the first entry whose second name equals name, ignoring ASCII case.
// None when the archive cannot be opened, is not accepted or damaged, has no such
// entry, or that entry's data lies outside the file.
std::unique_ptr<DPackStream> openPackEntry(const std::filesystem::path& archive, const std::string& name);

// Reads elementSize x count bytes at the stream's position. Returns count, or 0
// (reading nothing, setting flags bit 0) when the request does not fit in the rest of the entry.
size_t readPackEntry(void* destination, size_t elementSize, size_t count, DPackStream& stream);

// Copies an entry to output (written to a temporary next to it, then renamed).
// Mode bit 0 clear: in one read. Bit 0 set: in chunks of (mode & 0xFFF2) bytes.
// True only when the whole entry was copied and every file closed cleanly.
bool extractPackEntry(const std::filesystem::path& archive, const std::string& name,
                      const std::filesystem::path& output, uint16_t mode);

// The entry's bytes, read into memory (what the game uses: nothing left on disk).
std::optional<std::vector<uint8_t>> readPackEntryToMemory(const std::filesystem::path& archive,
                                                          const std::string& name);

struct PackInput {
  std::string firstName;
  std::string secondName;
  std::vector<uint8_t> bytes;
};

// The archive bytes: the accepted banner, zero reserved fields, the directory,
// then the data of each entry in order. None when a name is longer than 255
// bytes, there are more than 65,535 entries, or the archive would pass 2 GiB.
std::optional<std::vector<uint8_t>> encodePack(const std::vector<PackInput>& entries);
bool writePack(const std::filesystem::path& out, const std::vector<PackInput>& entries);

}  // namespace levelfiles

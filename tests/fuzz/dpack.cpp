// dPack archives as the game and the level tool read them: the directory, the
// entry lookup, reading an entry into memory, and extracting it to a file in both
// modes (one read, and chunks). What an extraction writes must be the entry's bytes.
#include "common/safe_file.h"
#include "fuzz_support.h"
#include "levelfiles/dpack.h"

namespace {

void tryEntry(const std::filesystem::path& archive, const std::string& name) {
  const auto inMemory = levelfiles::readPackEntryToMemory(archive, name);
  const std::filesystem::path out = fuzz::scratchDir() / "entry.out";
  // Mode bit 0 clear: one read; set: chunks of (mode & 0xFFF2) bytes, a small and a large one.
  for (uint16_t mode : {uint16_t(0), uint16_t(0x13), uint16_t(0xFFF3)}) {
    std::error_code ec;
    std::filesystem::remove(out, ec);
    if (!levelfiles::extractPackEntry(archive, name, out, mode)) {
      FUZZ_REQUIRE(!std::filesystem::exists(out));
      continue;
    }
    const auto written = common::readWholeFile(out, size_t(1) << 26);
    FUZZ_REQUIRE(inMemory && written && *written == *inMemory);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path archive = fuzz::scratchDir() / "archive.lev";
  if (!fuzz::writeFile(archive, {data, size})) return 0;

  levelfiles::DPackDirectory dir;
  const levelfiles::PackStatus status = levelfiles::readPackDirectory(archive, dir);
  FUZZ_REQUIRE(levelfiles::countPackEntries(archive) ==
               (status == levelfiles::PackStatus::Ok ? dir.entries.size() : 0));
  if (status != levelfiles::PackStatus::Ok) return 0;
  for (const auto& entry : dir.entries) FUZZ_REQUIRE(entry.firstName.size() <= 255 && entry.secondName.size() <= 255);

  // The first few entries by their own names, and the name the game asks for first.
  size_t tried = 0;
  for (const auto& entry : dir.entries) {
    if (tried++ == 4) break;
    tryEntry(archive, entry.secondName);
  }
  tryEntry(archive, "level1");
  return 0;
}

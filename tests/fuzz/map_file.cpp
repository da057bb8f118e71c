// Map files: the zlib stream inflated in memory and parsed, as the game loads a
// custom level or a campaign entry; and the parser alone on the raw bytes, which
// reaches far more of it than random bytes that must first inflate.
#include "fuzz_support.h"
#include "levelfiles/map_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  levelfiles::MapData map;
  if (levelfiles::loadLevelMapFromMemory(input, map)) {
    // Every quad comes from whole 92-byte records of at most the inflate bound.
    FUZZ_REQUIRE(map.walls.size() <= levelfiles::kMaxInflatedMapBytes / levelfiles::kWallQuadBytes);
  }

  // A small bound must be kept whatever the stream says.
  std::vector<uint8_t> out;
  const int ret = levelfiles::inflateMemory(input, out, 4096);
  FUZZ_REQUIRE(out.size() <= 4096);
  FUZZ_REQUIRE(ret == levelfiles::kInflateOk || out.empty());

  levelfiles::MapData raw;
  levelfiles::parseMapData(input, raw);
  const size_t wallBytes = size > size_t(levelfiles::kFixedMapBytes) ? size - levelfiles::kFixedMapBytes : 0;
  FUZZ_REQUIRE(raw.walls.size() == wallBytes / levelfiles::kWallQuadBytes);
  return 0;
}

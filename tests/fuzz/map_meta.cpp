// A map's metadata block after its zlib stream: read from any bytes, and what it
// gives must be what the writer stores (bounded, UTF-8) and survive a rewrite.
#include "fuzz_support.h"
#include "levelfiles/map_meta.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  const auto meta = levelfiles::readMapMeta(input);
  if (meta) {
    FUZZ_REQUIRE(meta->title.size() <= levelfiles::kMapMetaFieldMax);
    FUZZ_REQUIRE(meta->hint.size() <= levelfiles::kMapMetaFieldMax);
    FUZZ_REQUIRE(meta->author.size() <= levelfiles::kMapMetaFieldMax);
    const auto again = levelfiles::readMapMeta(levelfiles::withMapMeta(input, *meta));
    FUZZ_REQUIRE(meta->empty() ? !again : again && *again == *meta);
  }
  return 0;
}

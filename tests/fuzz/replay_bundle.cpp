// A campaign game's replays as the web host receives them: the bundle is cut into its
// replay files, each decoded with the same reader as a single replay.
#include "fuzz_support.h"
#include "gameplay/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::span<const uint8_t>> files;
  std::string error;
  if (!gameplay::decodeReplayBundle({data, size}, gameplay::kMaxBundleReplays, files, error)) {
    FUZZ_REQUIRE(!error.empty());
    return 0;
  }
  for (const auto& file : files) {
    FUZZ_REQUIRE(file.data() >= data && file.data() + file.size() <= data + size);
    gameplay::Replay replay;
    if (!gameplay::decodeReplay(file, replay, error)) FUZZ_REQUIRE(!error.empty());
  }
  return 0;
}

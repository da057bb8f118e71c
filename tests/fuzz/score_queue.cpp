// A score kept in the player's folder while no host answered, read back at the next
// contact: the reader takes one whole kept score within its bounds or refuses with a
// reason, and what it takes writes back to the very same bytes.
#include <algorithm>
#include <string>

#include "fuzz_support.h"
#include "gameplay/replay.h"
#include "online/score_queue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  online::QueuedScore queued;
  std::string error;
  if (!online::decodeQueuedScore({data, size}, queued, error)) {
    FUZZ_REQUIRE(!error.empty());
    return 0;
  }
  FUZZ_REQUIRE(!queued.name.empty() && queued.name.size() <= 31);
  FUZZ_REQUIRE(queued.score > 0);
  FUZZ_REQUIRE(queued.bundle.size() <= gameplay::kMaxBundleBytes);
  const std::vector<uint8_t> again = online::encodeQueuedScore(queued);
  FUZZ_REQUIRE(again.size() == size && std::equal(again.begin(), again.end(), data));
  return 0;
}

// A replay file as `korvana-sim --replay` and `korvana --replay` read it: decoded with
// its bounds, and when it decodes, played through the step and compared with its
// recording. Long recordings are only decoded: playing millions of frames is the
// web host's bounded job, not a fuzzing step's.
#include "fuzz_support.h"
#include "gameplay/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gameplay::Replay replay;
  std::string error;
  if (!gameplay::decodeReplay({data, size}, replay, error)) {
    FUZZ_REQUIRE(!error.empty());
    return 0;
  }
  if (replay.frames() <= 4000) {
    gameplay::World world;
    const gameplay::ReplayVerdict verdict = gameplay::playReplay(replay, world);
    FUZZ_REQUIRE(verdict.reproduced || !verdict.reason.empty());
  }
  return 0;
}

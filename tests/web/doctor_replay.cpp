// Writes a doctored copy of a replay: click number N (from 0) turned the other way, the
// recorded checks and result kept, as someone editing a run would leave them.
//   doctor_replay IN.kvr OUT.kvr N
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/safe_file.h"
#include "gameplay/replay.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: doctor_replay IN.kvr OUT.kvr CLICK\n", stderr);
    return 2;
  }
  gameplay::Replay replay;
  std::string error;
  if (!gameplay::readReplayFile(argv[1], replay, error)) {
    std::fprintf(stderr, "doctor_replay: %s: %s\n", argv[1], error.c_str());
    return 2;
  }
  const size_t n = std::strtoul(argv[3], nullptr, 10);
  if (n >= replay.clicks.size()) {
    std::fprintf(stderr, "doctor_replay: the replay has %zu clicks\n", replay.clicks.size());
    return 2;
  }
  replay.clicks[n].click.forward = !replay.clicks[n].click.forward;
  const auto bytes = gameplay::encodeReplay(replay);
  if (bytes.empty() || !common::writeFileAtomically(argv[2], bytes)) {
    std::fprintf(stderr, "doctor_replay: cannot write %s\n", argv[2]);
    return 2;
  }
  return 0;
}

// crash_writer: runs one of the writers of crash_writers.h in a process of its own,
// so a test can kill it (SIGKILL) in the middle of a write or hold it to a file size.
//
//   crash_writer WRITER DIR loop FROM       writes versions FROM+1, FROM+2, ... until it
//                                           is killed; prints each number once written
//   crash_writer WRITER DIR once N [LIMIT]  opens, sets RLIMIT_FSIZE to LIMIT bytes when
//                                           given, writes version N; exit 0 when the
//                                           writer reported success, 3 when it reported failure
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "crash_writers.h"

int main(int argc, char** argv) {
  // As the game, the editor and the web host do: a write past a file-size limit
  // fails with EFBIG and is reported, instead of ending the process.
  signal(SIGXFSZ, SIG_IGN);
  if (argc < 5) {
    std::fprintf(stderr, "usage: crash_writer WRITER DIR loop FROM | once N [LIMIT]\n");
    return 2;
  }
  crash_safety::CrashWriter* writer = crash_safety::findCrashWriter(argv[1]);
  const std::filesystem::path dir = argv[2];
  const std::string mode = argv[3];
  const int n = std::atoi(argv[4]);
  if (!writer || !writer->open(dir)) {
    std::fprintf(stderr, "crash_writer: no writer %s, or it cannot open %s\n", argv[1], argv[2]);
    return 2;
  }
  if (mode == "loop") {
    for (int v = n + 1;; ++v) {
      if (!writer->write(dir, v)) {
        std::fprintf(stderr, "crash_writer: writing version %d failed\n", v);
        return 1;
      }
      std::printf("%d\n", v);
      std::fflush(stdout);
    }
  }
  if (mode == "once") {
    if (argc > 5) {
      const rlim_t limit = std::strtoull(argv[5], nullptr, 10);
      const rlimit rl{limit, limit};
      if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 2;
    }
    return writer->write(dir, n) ? 0 : 3;
  }
  return 2;
}

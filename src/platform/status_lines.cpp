#include "platform/status_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace platform {
namespace {

// The descriptor of the status file, or -1. A named pipe opens once a reader has it open.
int openStatusFile() {
  const char* name = std::getenv("KORVANA_STATUS_FILE");
  if (!name || !*name) return -1;
  const int fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "korvana: no status lines: cannot open %s: %s\n", name, std::strerror(errno));
    return -1;
  }
  // A pipe whose reader has gone must end the lines, not the game.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) std::signal(SIGPIPE, SIG_IGN);
  return fd;
}

int& statusFd() {
  static int fd = openStatusFile();
  return fd;
}

}  // namespace

bool statusLinesOn() { return statusFd() >= 0; }

void statusLine(const char* text) {
  int& fd = statusFd();
  if (fd < 0) return;
  // The game's millisecond clock first: a test can hold the game's own timing (the logo's
  // four seconds) to what the game decided, however slowly it reads the lines.
  std::string line = std::to_string(ticksMs()) + " " + text + "\n";
  for (size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The reader has gone (a closed pipe) or the disk is full: the game plays on without.
      ::close(fd);
      fd = -1;
      return;
    }
    done += size_t(n);
  }
}

}  // namespace platform

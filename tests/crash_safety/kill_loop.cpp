/*
 * Runs the crash_writer helper as a child process through posix_spawn and reads the version
 * numbers it prints through a pipe. Each runKillLoop round spawns the helper, waits for its first
 * number, sleeps a random delay, sends SIGKILL, reaps the child, drains its output and checks the
 * folder. The next round resumes from whichever version the folder was found to hold. runOnce runs
 * a single write and returns its exit status; describeFolder formats listings for messages.
 */
#include "kill_loop.h"
#include "spawn_program.h"
#include "time_factor.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace crash_safety {
namespace {

using Clock = std::chrono::steady_clock;

// Starts argv with its standard output on a pipe; the read end is returned in outFd.
pid_t spawnWithPipe(const std::vector<std::string>& args, int& outFd) {
  // The child's stdout is the pipe's write end. The parent closes its own copy, so a read sees end
  // of file once the child is gone.
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  const pid_t pid = spawnProgram(args, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1;
  }
  outFd = fds[0];
  return pid;
}

// Reads the numbers the helper printed, one per line; waits up to timeoutMs for more.
// Returns false at the end of the output.
bool readNumbers(int fd, std::string& pending, std::vector<int>& numbers, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  // A timeout is not the end of output, so it returns true. Only read() returning 0 or an error
  // ends it, and a partial line waits in pending for its newline.
  if (poll(&p, 1, timeoutMs) <= 0) return true;
  char buf[4096];
  const ssize_t got = read(fd, buf, sizeof buf);
  if (got <= 0) return false;
  pending.append(buf, size_t(got));
  size_t nl;
  while ((nl = pending.find('\n')) != std::string::npos) {
    numbers.push_back(std::stoi(pending.substr(0, nl)));
    pending.erase(0, nl + 1);
  }
  return true;
}

}  // namespace

// Uses the error_code overloads, so a missing folder reads " nothing" instead of throwing, and
// entries that are not regular files show 0 bytes.
std::string describeFolder(const fs::path& dir) {
  std::string text;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::error_code sizeEc;
    const auto size = e.is_regular_file() ? e.file_size(sizeEc) : 0;
    text += " " + e.path().filename().string() + " (" + std::to_string(size) + " bytes)";
  }
  return text.empty() ? " nothing" : text;
}

KillLoopReport runKillLoop(const std::string& helper, CrashWriter& writer, const fs::path& dir, int rounds,
                           uint32_t seed, int roundTimeoutMs) {
  KillLoopReport report;
  std::mt19937 rng(seed);
  writer.prepare(dir);
  int current = 0;
  // Measured once, in the first round that produces output, and reused in every later round.
  long maxDelayUs = 0;  // about two writes, measured in the first round
  for (int round = 1; round <= rounds; ++round) {
    int fd = -1;
    const pid_t pid = spawnWithPipe({helper, writer.name(), dir.string(), "loop", std::to_string(current)}, fd);
    if (pid < 0) {
      report.failure = "cannot start " + helper;
      return report;
    }
    std::vector<int> written;
    std::string pending;
    const auto deadline = Clock::now() + scaled(std::chrono::milliseconds(roundTimeoutMs));
    const auto waitFor = [&](size_t count) {
      while (written.size() < count && Clock::now() < deadline)
        if (!readNumbers(fd, pending, written, 50)) break;
    };
    // Once it has written one version it is in the middle of writing the next.
    waitFor(1);
    if (maxDelayUs == 0 && !written.empty()) {
      const auto t0 = Clock::now();
      waitFor(4);
      // From the first number to the fourth spans three writes: 3000 µs gives 1000 µs per write
      // and a delay bound of 2000 µs, with a floor of 200 µs.
      const long oneWriteUs = long(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count() / 3);
      maxDelayUs = std::max<long>(200, 2 * oneWriteUs);
    }
    if (!written.empty()) {
      std::uniform_int_distribution<long> delay(0, maxDelayUs);
      std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
    }
    // The child is reaped before the pipe is drained with one-second polls until end of file, so
    // no number printed before the kill is missed.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    while (readNumbers(fd, pending, written, 1000)) {
    }
    close(fd);
    report.rounds = round;
    if (written.empty()) {
      report.failure = "round " + std::to_string(round) + ": the helper wrote nothing within the time";
      return report;
    }
    // The helper may have finished version last + 1 without printing it, so either version is
    // accepted. The last one is checked first, and current moves to the version found.
    const int last = written.back();
    if (writer.holds(dir, last)) {
      ++report.heldLastWritten;
      current = last;
    } else if (writer.holds(dir, last + 1)) {
      ++report.heldNext;
      current = last + 1;
    } else {
      // The seed is part of the message, so KORVANA_KILL_SEED can replay the same delays.
      report.failure = "round " + std::to_string(round) + " (seed " + std::to_string(seed) +
                       "): killed after version " + std::to_string(last) + " was written, the folder holds neither " +
                       std::to_string(last) + " nor " + std::to_string(last + 1) + " whole:" + describeFolder(dir);
      return report;
    }
  }
  return report;
}

int runOnce(const std::string& helper, const std::string& writer, const fs::path& dir, int n,
            std::optional<uint64_t> fileSizeLimit) {
  std::vector<std::string> args = {helper, writer, dir.string(), "once", std::to_string(n)};
  if (fileSizeLimit) args.push_back(std::to_string(*fileSizeLimit));
  int fd = -1;
  const pid_t pid = spawnWithPipe(args, fd);
  if (pid < 0) return -1;
  // The read end is closed at once, because only the exit status is used. The function returns -1
  // on a failed spawn, a waitpid error or an end by signal.
  close(fd);
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace crash_safety

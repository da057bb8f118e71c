#pragma once
// A real korvana-server that publishes maps, for the publishing clients' tests: --verify
// with one worker (by default), an SQLite store in the test's folder, on a free loopback port. It is
// stopped (SIGTERM, then waited for; SIGKILL after 10 s) when destroyed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "spawn_program.h"
#include "time_factor.h"

class WebHostProcess {
 public:
  // program: the korvana-server binary; campaign: the archive --verify reads.
  // options replace the default --verify with one worker (--verify --verify-workers 0: a
  // host that queues and never decides; none: a host that does not publish).
  WebHostProcess(const std::string& program, const std::filesystem::path& dir, const std::string& campaign,
                 const std::vector<std::string>& options = {"--verify", "--verify-workers", "1"})
      : out_(dir / "host.out"), store_(dir / "host.db") {
    std::filesystem::create_directories(dir / "files");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> args = {program, "--port",   "0",       "--bind", "127.0.0.1", "--db", store_.string(),
                                     "--files", (dir / "files").string(), "--campaign", campaign};
    args.insert(args.end(), options.begin(), options.end());
    pid_ = spawnProgram(args, &actions);
    posix_spawn_file_actions_destroy(&actions);
    const std::string marker = "listening on http://127.0.0.1:";
    // Generous: a host on a busy machine may take seconds to set up its store.
    const auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(30));
    while (pid_ > 0 && port_ == 0 && std::chrono::steady_clock::now() < deadline) {
      const std::string text = output();
      const size_t at = text.find(marker);
      if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
        port_ = std::atoi(text.c_str() + at + marker.size());
        break;
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;  // it ended without listening
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~WebHostProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  WebHostProcess(const WebHostProcess&) = delete;
  WebHostProcess& operator=(const WebHostProcess&) = delete;

  bool running() const { return pid_ > 0 && port_ > 0; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The host's SQLite store, for korvana-server's operator commands (maps hide ID --db ...).
  const std::filesystem::path& store() const { return store_; }
  std::string output() const {
    std::ifstream in(out_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Waits (the deadline scaled by the machine's load) for text in the host's output.
  bool waitForOutput(const std::string& text, std::chrono::seconds within) const {
    const auto deadline = std::chrono::steady_clock::now() + scaled(within);
    do {
      if (output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

 private:
  std::filesystem::path out_;
  std::filesystem::path store_;
  pid_t pid_ = -1;
  int port_ = 0;
};

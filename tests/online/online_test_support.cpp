#include "online_test_support.h"
#include "spawn_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace online_test {

TempDir::TempDir() {
  std::random_device rd;
  path_ = fs::temp_directory_path() / ("korvana-online-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

namespace {

pid_t spawn(const std::vector<std::string>& args, const fs::path& dir, const fs::path& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  if (!out.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  const pid_t pid = spawnProgram(args, &actions);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

int runProgram(const std::vector<std::string>& argv, const fs::path& dir) {
  pid_t pid = spawn(argv, dir, {});
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int runProgramWithin(const std::vector<std::string>& argv, const fs::path& out, int timeoutMs) {
  pid_t pid = spawn(argv, {}, out);
  if (pid < 0) return -1;
  int status = 0;
  for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 10) {
    if (waited >= timeoutMs) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ServerProcess::ServerProcess(const fs::path& dir, const std::vector<std::string>& options)
    : files_(dir / "files"), out_(dir / "server.out") {
  fs::create_directories(files_);
  std::vector<std::string> args = {KORVANA_SERVER_BIN, "--port", "0", "--db", (dir / "scores.db").string(),
                                   "--files", files_.string()};
  args.insert(args.end(), options.begin(), options.end());
  pid_ = spawn(args, dir, out_);
  if (pid_ < 0) return;
  const std::string marker = "listening on http://127.0.0.1:";
  for (int i = 0; i < 500 && port_ == 0; ++i) {
    std::string text = readText(out_);
    size_t at = text.find(marker);
    if (at != std::string::npos && text.find('\n', at) != std::string::npos)
      port_ = std::atoi(text.c_str() + at + marker.size());
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

ServerProcess::~ServerProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 300; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
}

void ServerProcess::killNow() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string ServerProcess::output() const { return readText(out_); }

std::vector<std::string> ServerProcess::requests(size_t atLeast) const {
  std::vector<std::string> lines;
  for (int i = 0; i < 200; ++i) {
    lines.clear();
    std::istringstream in(readText(out_));
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("GET ", 0) == 0) lines.push_back(line);
    if (lines.size() >= atLeast) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return lines;
}

}  // namespace online_test

#pragma once
// Helpers of the online tests: a fresh temporary folder, a real korvana-server
// process on a free loopback port, and small file utilities.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace online_test {

namespace fs = std::filesystem;

// The store the web hosts of a test use: an SQLite file in the test's folder, or, when
// KORVANA_TEST_STORE is "postgresql", a database of its own on the tests' PostgreSQL
// cluster (KORVANA_TEST_POSTGRES, or the one the test fixture started), dropped with the
// folder.
bool testingPostgres();
// The --db argument for a folder's store; empty (and a test failure saying how to get
// PostgreSQL) when the cluster cannot be reached.
std::string storeFor(const std::filesystem::path& dir);

// Runs one SQL statement on a store (an SQLite file or a PostgreSQL URI); false on failure.
bool storeStatement(const std::string& store, const std::string& sql);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// korvana-server --port 0 on 127.0.0.1 with its own database and files folder (and
// any further options); stopped (SIGTERM, then waited for) when destroyed.
class ServerProcess {
 public:
  explicit ServerProcess(const fs::path& dir, const std::vector<std::string>& options = {});
  // Any command line: the host, a verify worker; "listening" in the output tells the port
  // when there is one (waitForPort false: started and not waited for).
  ServerProcess(const fs::path& dir, const std::vector<std::string>& args, const fs::path& out, bool waitForPort);
  ~ServerProcess();
  bool running() const { return pid_ > 0 && port_ > 0; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Ends it at once with SIGKILL, as a crash or a power cut of its machine would.
  void killNow();
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const fs::path& filesDir() const { return files_; }
  // The request targets the server has answered so far, as "GET /path STATUS".
  // Waits up to 2 s for at least atLeast of them (the server logs after answering).
  std::vector<std::string> requests(size_t atLeast = 0) const;
  // Everything the server has written on its standard output so far.
  std::string output() const;
  // Waits up to timeoutMs for text in the output; true when it came.
  bool waitForOutput(const std::string& text, int timeoutMs = 60000) const;

 private:
  void waitForPort();
  pid_t pid_ = -1;
  int port_ = 0;
  fs::path files_;
  fs::path out_;
};

std::string readText(const fs::path& path);
void writeBytes(const fs::path& path, const std::string& bytes);
// Runs a program with arguments in dir and returns its exit status (-1 when it did not run).
int runProgram(const std::vector<std::string>& argv, const fs::path& dir = {});
// The same with its standard output and error into out; -1 also when it still runs after
// timeoutMs (it is killed then).
int runProgramWithin(const std::vector<std::string>& argv, const fs::path& out, int timeoutMs);

}  // namespace online_test

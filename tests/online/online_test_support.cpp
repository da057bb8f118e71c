/*
 * Gives the online tests real processes and a real store. Each test folder gets an SQLite file or,
 * when the test-store variable says postgresql, its own database on the tests' cluster, which
 * TempDir's destructor drops again. ServerProcess starts the server with posix_spawn, sends its
 * output to a file, and learns the port by polling that file for the listening line; requests()
 * and waitForOutput() read the same file. runProgram and runProgramWithin run other programs
 * through the same spawn helper. Every wait goes through scaled(), so the time limits are
 * stretched on slow machines.
 */
#include "online_test_support.h"
#include "spawn_program.h"
#include "time_factor.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace online_test {

namespace {

// The tests' cluster: the URI of its maintenance database.
std::string clusterUri() {
  // A non-empty environment variable wins. Otherwise the URI comes from the file with trailing
  // newlines and spaces cut, and it may come back empty.
  if (const char* uri = std::getenv("KORVANA_TEST_POSTGRES"); uri && *uri) return uri;
  std::string text = readText(KORVANA_TEST_POSTGRES_FILE);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The URI with another database name in its path.
std::string withDatabase(const std::string& uri, const std::string& name) {
  const size_t scheme = uri.find("://");
  if (scheme == std::string::npos) return uri;
  const size_t path = uri.find('/', scheme + 3);
  const size_t query = uri.find('?', scheme + 3);
  const size_t start = path == std::string::npos || (query != std::string::npos && path > query) ? query : path;
  if (start == std::string::npos) return uri + "/" + name;
  const size_t end = query == std::string::npos ? uri.size() : query;
  if (start == query) return uri.substr(0, start) + "/" + name + uri.substr(start);
  return uri.substr(0, start) + "/" + name + uri.substr(end);
}

// The name depends only on the folder path, so storeFor's CREATE and ~TempDir's DROP work it out
// separately and agree. The hash is an unsigned number, so the name is "kt_" followed by digits
// and needs no quoting in SQL.
std::string databaseName(const fs::path& dir) {
  return "kt_" + std::to_string(std::hash<std::string>{}(dir.string()));
}

// Runs one statement on the maintenance database; false with a message when it fails
// (a database that exists already counts as made).
bool adminStatement(const std::string& sql, std::string& error) {
  // Each call opens and closes its own connection to the maintenance database.
  const std::string uri = clusterUri();
  if (uri.empty()) {
    error = "no PostgreSQL cluster for the tests: run them through scripts/test, or start one with "
            "`scripts/pg-scratch run -- ctest ...` (install PostgreSQL with scripts/setup-deps, or "
            "apt-get install -y postgresql libpq-dev)";
    return false;
  }
  PGconn* conn = PQconnectdb(uri.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    error = std::string("cannot reach the tests' PostgreSQL at ") + uri + ": " + PQerrorMessage(conn);
    PQfinish(conn);
    return false;
  }
  PGresult* res = PQexec(conn, sql.c_str());
  const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
  // SQLSTATE 42P04 is PostgreSQL's duplicate-database error.
  const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK || (state && std::string(state) == "42P04");
  if (!ok) error = PQresultErrorMessage(res);
  PQclear(res);
  PQfinish(conn);
  return ok;
}

}  // namespace

// Only the exact value "postgresql" selects PostgreSQL; an unset variable or any other value means
// SQLite.
bool testingPostgres() {
  const char* store = std::getenv("KORVANA_TEST_STORE");
  return store && std::string(store) == "postgresql";
}

// Under SQLite only a path is returned and nothing is created. On failure ADD_FAILURE records a
// non-fatal failure and the empty result goes back to the caller, which then passes an empty --db.
std::string storeFor(const fs::path& dir) {
  if (!testingPostgres()) return (dir / "scores.db").string();
  std::string error;
  if (!adminStatement("CREATE DATABASE " + databaseName(dir), error)) {
    ADD_FAILURE() << error;
    return {};
  }
  return withDatabase(clusterUri(), databaseName(dir));
}

bool storeStatement(const std::string& store, const std::string& sql) {
  // A store beginning with "postgres" is taken as a connection URI and anything else as an SQLite
  // file path. For PostgreSQL, a statement that returns rows also counts as success.
  if (store.rfind("postgres", 0) == 0) {
    PGconn* conn = PQconnectdb(store.c_str());
    PGresult* res = PQexec(conn, sql.c_str());
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK || PQresultStatus(res) == PGRES_TUPLES_OK;
    if (!ok) ADD_FAILURE() << sql << ": " << PQresultErrorMessage(res);
    PQclear(res);
    PQfinish(conn);
    return ok;
  }
  // sqlite3_open creates the file when it is missing. The handle is closed even when opening
  // failed, as SQLite asks. The error message from sqlite3_exec may be null, and freeing null does
  // nothing.
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(store.c_str(), &db) == SQLITE_OK;
  char* message = nullptr;
  ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
  if (!ok) ADD_FAILURE() << sql << ": " << (message ? message : sqlite3_errmsg(db));
  sqlite3_free(message);
  sqlite3_close(db);
  return ok;
}

// The process id plus a random number keep apart the folders of parallel test processes and of
// several TempDirs in one process.
TempDir::TempDir() {
  std::random_device rd;
  path_ = fs::temp_directory_path() / ("korvana-online-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
  fs::create_directories(path_);
}

// Drops the folder's database first; WITH (FORCE) ends connections still open to it. Errors from
// both steps are ignored, so this destructor neither throws nor fails a test.
TempDir::~TempDir() {
  if (testingPostgres()) {
    std::string error;
    adminStatement("DROP DATABASE IF EXISTS " + databaseName(path_) + " WITH (FORCE)", error);
  }
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// A missing or unreadable file reads as an empty string, which the polling loops below treat as
// nothing written yet.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Truncates any existing file first.
void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

namespace {

// An empty dir keeps the caller's working folder, and an empty out keeps the caller's standard
// streams. Otherwise stdout is opened on out (created or truncated) and stderr is duplicated onto
// it, so both land in one file. Callers treat a negative pid as not started.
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

// Blocks until the child ends. Returns -1 for a failed start, a failed wait, or a child ended by a
// signal.
int runProgram(const std::vector<std::string>& argv, const fs::path& dir) {
  pid_t pid = spawn(argv, dir, {});
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Polls every 10 ms without blocking. Past the scaled deadline the child gets SIGKILL and is
// reaped, so it is not left as a zombie, and -1 is returned.
int runProgramWithin(const std::vector<std::string>& argv, const fs::path& out, int timeoutMs) {
  pid_t pid = spawn(argv, {}, out);
  if (pid < 0) return -1;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::milliseconds(timeoutMs));
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Port 0 lets the system pick a free port, which waitForPort reads back from the output. files/ is
// made first so the --files folder exists when the server starts. If the spawn fails, pid_ stays
// negative and running() is false.
ServerProcess::ServerProcess(const fs::path& dir, const std::vector<std::string>& options)
    : files_(dir / "files"), out_(dir / "server.out") {
  fs::create_directories(files_);
  std::vector<std::string> args = {KORVANA_SERVER_BIN, "--port", "0", "--db", storeFor(dir),
                                   "--files", files_.string()};
  args.insert(args.end(), options.begin(), options.end());
  pid_ = spawn(args, dir, out_);
  if (pid_ < 0) return;
  waitForPort();
}

// Runs args exactly as given, with no --port, --db or --files added. files_ is only recorded here,
// not created.
ServerProcess::ServerProcess(const fs::path& dir, const std::vector<std::string>& args, const fs::path& out,
                             bool waitForPort)
    : files_(dir / "files"), out_(out) {
  pid_ = spawn(args, dir, out_);
  if (pid_ > 0 && waitForPort) this->waitForPort();
}

// Checks at least once even with timeoutMs 0, then every 20 ms until the scaled deadline.
bool ServerProcess::waitForOutput(const std::string& text, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::milliseconds(timeoutMs));
  do {
    if (output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

void ServerProcess::waitForPort() {
  const std::string marker = "listening on http://127.0.0.1:";
  // Generous: a host on a busy machine may take seconds to set up its store.
  const auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(30));
  while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
    std::string text = readText(out_);
    size_t at = text.find(marker);
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      port_ = std::atoi(text.c_str() + at + marker.size());
    } else {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {  // it ended without listening
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

// After SIGTERM the server gets 300 polls 10 ms apart (about 3 s, not scaled) to end. Then it gets
// SIGKILL and a blocking wait.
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

// Setting pid_ to -1 keeps the destructor from signalling or waiting again.
void ServerProcess::killNow() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string ServerProcess::output() const { return readText(out_); }

// Rereads the whole output on each pass and keeps only lines starting with "GET ". It returns once
// there are atLeast of them, or with whatever is there after the scaled 2 s; with the default 0 it
// returns on the first pass.
std::vector<std::string> ServerProcess::requests(size_t atLeast) const {
  std::vector<std::string> lines;
  const auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(2));
  while (true) {
    lines.clear();
    std::istringstream in(readText(out_));
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("GET ", 0) == 0) lines.push_back(line);
    if (lines.size() >= atLeast || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return lines;
}

}  // namespace online_test

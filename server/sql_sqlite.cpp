// The SQLite session: one connection to the file, statements prepared once and kept.
#include <sqlite3.h>

#include <cstdio>
#include <unordered_map>

#include "sql_driver.h"

namespace server {
namespace {

// Owns one sqlite3 handle. Compiled statements are kept per SQL text and reset after each run, and
// note turns the latest result code into error_ and retryable_.
class SqliteSession final : public SqlSession {
 public:
  explicit SqliteSession(sqlite3* db) : db_(db) {}
  // Every cached statement is finalized first, because sqlite3_close refuses to close a handle
  // that still has unfinalized statements.
  ~SqliteSession() override {
    for (auto& [sql, stmt] : prepared_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }

  SqlDialect dialect() const override { return SqlDialect::Sqlite; }

  bool run(std::string_view sql, std::span<const SqlParam> params, SqlRows* out, int64_t* changed) override {
    sqlite3_stmt* stmt = prepare(sql);
    if (!stmt) return false;
    // SQLite numbers parameters from 1.
    int i = 1;
    for (const SqlParam& p : params) {
      switch (p.kind) {
        case SqlParam::Kind::Null: sqlite3_bind_null(stmt, i); break;
        case SqlParam::Kind::Int: sqlite3_bind_int64(stmt, i, p.integer); break;
        case SqlParam::Kind::Text:
          // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffers need not outlive
          // the call.
          sqlite3_bind_text64(stmt, i, p.bytes.data(), p.bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
          break;
        case SqlParam::Kind::Blob:
          // An empty blob is still a blob, not NULL.
          sqlite3_bind_blob64(stmt, i, p.bytes.empty() ? "" : p.bytes.data(), p.bytes.size(), SQLITE_TRANSIENT);
          break;
      }
      ++i;
    }
    int rc;
    // Steps through every row even when out is null, so the statement still runs to completion.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      if (!out) continue;
      SqlRow row;
      const int n = sqlite3_column_count(stmt);
      row.columns.resize(size_t(n));
      for (int c = 0; c < n; ++c) {
        switch (sqlite3_column_type(stmt, c)) {
          case SQLITE_NULL: break;
          case SQLITE_INTEGER: row.columns[size_t(c)] = std::to_string(sqlite3_column_int64(stmt, c)); break;
          // %.17g keeps enough digits for the double to read back exactly; for example, 0.1 prints
          // as 0.10000000000000001.
          case SQLITE_FLOAT: {
            char text[64];
            std::snprintf(text, sizeof text, "%.17g", sqlite3_column_double(stmt, c));
            row.columns[size_t(c)] = text;
            break;
          }
          // TEXT and BLOB both come back as raw bytes. A zero-length value can give a null
          // pointer, which is replaced by an empty string.
          default: {
            const void* data = sqlite3_column_blob(stmt, c);
            const int bytes = sqlite3_column_bytes(stmt, c);
            row.columns[size_t(c)] = std::string(static_cast<const char*>(data ? data : ""), size_t(bytes));
          }
        }
      }
      out->push_back(std::move(row));
    }
    const bool ok = rc == SQLITE_DONE;
    note(ok ? SQLITE_OK : rc);
    // Reset and cleared after success and failure alike, so the cached statement is ready for its
    // next run and keeps no parameter from this one.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (ok && changed) *changed = sqlite3_changes64(db_);
    return ok;
  }

  bool script(std::string_view sql) override {
    const std::string text = dialectSql(sql, SqlDialect::Sqlite);
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    note(rc);
    // sqlite3_exec's own message, when it gives one, replaces the message that note took from the
    // connection.
    if (message) {
      error_ = message;
      sqlite3_free(message);
    }
    return rc == SQLITE_OK;
  }

  // IMMEDIATE takes the write lock at once, so contention shows up here as a retryable failure
  // rather than at a later write.
  bool begin() override { return script("BEGIN IMMEDIATE"); }
  bool commit() override { return script("COMMIT"); }
  void rollback() override {
    // Autocommit off means a transaction is open; otherwise nothing is rolled back.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  const std::string& error() const override { return error_; }
  bool retryable() const override { return retryable_; }
  bool healthy() override { return true; }

 private:
  // Keyed by the SQL as passed, before dialect rewriting. A failed prepare is not cached, so the
  // next call tries it again.
  sqlite3_stmt* prepare(std::string_view sql) {
    auto found = prepared_.find(std::string(sql));
    if (found != prepared_.end()) return found->second;
    const std::string text = dialectSql(sql, SqlDialect::Sqlite);
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, text.c_str(), int(text.size()), &stmt, nullptr);
    note(rc);
    if (rc != SQLITE_OK) return nullptr;
    prepared_.emplace(std::string(sql), stmt);
    return stmt;
  }

  void note(int rc) {
    retryable_ = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
    error_ = rc == SQLITE_OK ? "" : sqlite3_errmsg(db_);
  }

  sqlite3* db_;
  std::unordered_map<std::string, sqlite3_stmt*> prepared_;
  std::string error_;
  bool retryable_ = false;
};

}  // namespace

std::unique_ptr<SqlSession> openSqliteSession(const std::string& path, std::string& error, bool readOnly) {
  sqlite3* db = nullptr;
  const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    // The handle is closed on failure too, because sqlite3_open_v2 can allocate one even when it
    // fails.
    error = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return nullptr;
  }
  // Writers of other connections and processes are waited for, not failed at once.
  sqlite3_busy_timeout(db, 5000);
  auto session = std::make_unique<SqliteSession>(db);
  if (readOnly) return session;
  // The log is cut back after a checkpoint, so that a burst of large uploads leaves no
  // log file of their size behind.
  if (!session->script("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA journal_size_limit=4194304;")) {
    error = session->error();
    return nullptr;
  }
  return session;
}

}  // namespace server

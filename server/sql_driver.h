#pragma once
// The small database driver the score store stands on: a session runs one statement at
// a time with bound values and hands back rows as text; a pool lends sessions to
// threads. SQLite and PostgreSQL each implement a session; the store's logic and its
// SQL are shared, and the few places where the two dialects differ are written as
// tokens that the session replaces:
//
//   $1, $2, ...     parameters (SQLite gets ?1, ?2, ...)
//   {now}           the database's clock, milliseconds since 1970, as a whole number
//   {id}            an integer primary key the database numbers itself
//   {blob}          the type of a column of bytes
//   {skip_locked}   " FOR UPDATE SKIP LOCKED" where rows are locked (PostgreSQL), else nothing
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace server {

struct SqlParam {
  enum class Kind { Null, Int, Text, Blob } kind = Kind::Null;
  int64_t integer = 0;
  std::string_view bytes;
};
inline SqlParam sqlNull() { return {}; }
inline SqlParam sqlInt(int64_t v) { return {SqlParam::Kind::Int, v, {}}; }
inline SqlParam sqlText(std::string_view s) { return {SqlParam::Kind::Text, 0, s}; }
inline SqlParam sqlBlob(std::span<const uint8_t> b) {
  return {SqlParam::Kind::Blob, 0, std::string_view(reinterpret_cast<const char*>(b.data()), b.size())};
}

// One row: each column's value as text (numbers in decimal, bytes as they are), or
// nothing for NULL.
struct SqlRow {
  std::vector<std::optional<std::string>> columns;
  bool null(size_t i) const { return i >= columns.size() || !columns[i]; }
  int64_t integer(size_t i) const;
  const std::string& text(size_t i) const;
};
using SqlRows = std::vector<SqlRow>;

enum class SqlDialect { Sqlite, Postgres };

class SqlSession {
 public:
  virtual ~SqlSession() = default;
  virtual SqlDialect dialect() const = 0;
  // Runs one statement, prepared once per session by its text. Rows go to out when it is
  // given, the number of rows changed to changed. False on failure, with error().
  virtual bool run(std::string_view sql, std::span<const SqlParam> params, SqlRows* out = nullptr,
                   int64_t* changed = nullptr) = 0;
  bool run(std::string_view sql, std::initializer_list<SqlParam> params, SqlRows* out = nullptr,
           int64_t* changed = nullptr) {
    return run(sql, std::span<const SqlParam>(params.begin(), params.size()), out, changed);
  }
  bool run(std::string_view sql, std::initializer_list<SqlParam> params, int64_t* changed) {
    return run(sql, params, nullptr, changed);
  }
  // Runs statements without parameters, one after another (schema changes).
  virtual bool script(std::string_view sql) = 0;
  // A transaction that writes: SQLite takes its write lock at once, so that two writers
  // never both read and then wait on each other.
  virtual bool begin() = 0;
  virtual bool commit() = 0;
  virtual void rollback() = 0;
  // The last failure, and whether running the transaction again may succeed (a
  // deadlock, a serialization failure, a busy database).
  virtual const std::string& error() const = 0;
  virtual bool retryable() const = 0;
  // False when the connection is gone; the pool then opens a new one.
  virtual bool healthy() = 0;
};

// A bounded set of sessions of one database. session() waits for a free one.
class SqlPool {
 public:
  using Connect = std::function<std::unique_ptr<SqlSession>(std::string& error)>;
  SqlPool(Connect connect, size_t size);
  SqlPool(const SqlPool&) = delete;
  SqlPool& operator=(const SqlPool&) = delete;

  class Lease {
   public:
    Lease(SqlPool& pool, std::unique_ptr<SqlSession> s) : pool_(&pool), session_(std::move(s)) {}
    Lease(Lease&& other) noexcept = default;
    ~Lease();
    SqlSession* operator->() const { return session_.get(); }
    SqlSession& operator*() const { return *session_; }
    explicit operator bool() const { return session_ != nullptr; }

   private:
    SqlPool* pool_;
    std::unique_ptr<SqlSession> session_;
  };

  // A session, or an empty lease with error when no connection can be made.
  Lease session(std::string& error);

 private:
  void giveBack(std::unique_ptr<SqlSession> s);

  Connect connect_;
  size_t size_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<SqlSession>> idle_;
  size_t out_ = 0;  // sessions lent or being opened
};

// "postgresql://..." or "postgres://...": a libpq connection URI.
bool isPostgresUri(std::string_view db);

// Sessions of an SQLite file (created when missing; readOnly: opened to read as it is, never
// created, switched to another journal or written) and of a PostgreSQL database.
std::unique_ptr<SqlSession> openSqliteSession(const std::string& path, std::string& error, bool readOnly = false);
std::unique_ptr<SqlSession> openPostgresSession(const std::string& uri, std::string& error);

// The SQL with the dialect's tokens replaced (see above).
std::string dialectSql(std::string_view sql, SqlDialect dialect);

}  // namespace server

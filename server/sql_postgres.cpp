// The PostgreSQL session: one libpq connection, each statement prepared on it once.
#include <libpq-fe.h>

#include <cstring>
#include <unordered_map>

#include "sql_driver.h"

namespace server {
namespace {

// The type OID that PQftype reports for bytea columns; run compares against it to pick which
// result columns go through unhex.
constexpr Oid kByteaOid = 17;

// Gives the value of one hexadecimal digit in either case, or -1 for any other character, which
// unhex takes as the end of the data.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// bytea in the text form of results: "\x" and two hexadecimal digits a byte.
std::string unhex(const char* text, size_t length) {
  std::string bytes;
  // A value that lacks the backslash-x prefix, including one shorter than two characters, yields
  // an empty string rather than the raw text.
  if (length < 2 || text[0] != '\\' || text[1] != 'x') return bytes;
  bytes.reserve((length - 2) / 2);
  // Reads digit pairs after the prefix. An odd trailing digit is dropped, and the first invalid
  // pair ends the output, so "\x41ff" gives the two bytes 0x41 and 0xff while "\x41f" gives only
  // 0x41.
  for (size_t i = 2; i + 1 < length; i += 2) {
    const int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) break;
    bytes += char(hi * 16 + lo);
  }
  return bytes;
}

// Owns one PGconn. A statement is prepared under a generated name the first time its SQL is seen.
// Parameters are sent as text except blobs, and note records each call's outcome in error_ and
// retryable_.
class PostgresSession final : public SqlSession {
 public:
  explicit PostgresSession(PGconn* conn) : conn_(conn) {}
  ~PostgresSession() override { PQfinish(conn_); }

  SqlDialect dialect() const override { return SqlDialect::Postgres; }

  // Appends rows to out and stores the affected count in changed, each only when non-null. Returns
  // false when preparing or executing fails, with the reason in error().
  bool run(std::string_view sql, std::span<const SqlParam> params, SqlRows* out, int64_t* changed) override {
    const std::string* name = prepare(sql);
    if (!name) return false;
    // texts owns the strings that values points into, so it must live until PQexecPrepared
    // returns. lengths and formats start zeroed, which means text format with the length ignored,
    // except where a blob sets them.
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size()), formats(params.size());
    size_t i = 0;
    for (const SqlParam& p : params) {
      switch (p.kind) {
        case SqlParam::Kind::Null: values[i] = nullptr; break;
        case SqlParam::Kind::Int:
          texts[i] = std::to_string(p.integer);
          values[i] = texts[i].c_str();
          break;
        case SqlParam::Kind::Text:
          texts[i] = std::string(p.bytes);  // text parameters end at their NUL
          values[i] = texts[i].c_str();
          break;
        case SqlParam::Kind::Blob:
          // An empty blob still gets a non-null pointer, so the server sees an empty value instead
          // of NULL.
          values[i] = p.bytes.empty() ? "" : p.bytes.data();
          lengths[i] = int(p.bytes.size());
          formats[i] = 1;  // bytes as they are
          break;
      }
      ++i;
    }
    // The final 0 asks for results in text form, which is why bytea columns arrive hex-encoded and
    // need unhex.
    PGresult* res = PQexecPrepared(conn_, name->c_str(), int(params.size()), values.data(), lengths.data(),
                                   formats.data(), 0);
    const bool ok = note(res);
    if (ok && out) {
      const int rows = PQntuples(res), cols = PQnfields(res);
      for (int r = 0; r < rows; ++r) {
        SqlRow row;
        row.columns.resize(size_t(cols));
        for (int c = 0; c < cols; ++c) {
          // A NULL column stays an empty string in the row, and cannot be told apart there from
          // empty text.
          if (PQgetisnull(res, r, c)) continue;
          const char* v = PQgetvalue(res, r, c);
          const size_t n = size_t(PQgetlength(res, r, c));
          row.columns[size_t(c)] = PQftype(res, c) == kByteaOid ? unhex(v, n) : std::string(v, n);
        }
        out->push_back(std::move(row));
      }
    }
    if (ok && changed) {
      // PQcmdTuples gives the count as text, which is empty for commands that report none; that
      // case stores 0.
      const char* count = PQcmdTuples(res);
      *changed = count && *count ? std::atoll(count) : 0;
    }
    PQclear(res);
    return ok;
  }

  bool script(std::string_view sql) override {
    const std::string text = dialectSql(sql, SqlDialect::Postgres);
    PGresult* res = PQexec(conn_, text.c_str());
    const bool ok = note(res);
    PQclear(res);
    return ok;
  }

  bool begin() override { return script("BEGIN"); }
  bool commit() override { return script("COMMIT"); }
  // ROLLBACK is sent only when the connection reports anything but idle, so calling this outside a
  // transaction does nothing; its result is discarded and error() keeps the earlier failure.
  void rollback() override {
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) PQclear(PQexec(conn_, "ROLLBACK"));
  }
  const std::string& error() const override { return error_; }
  bool retryable() const override { return retryable_; }
  bool healthy() override { return PQstatus(conn_) == CONNECTION_OK; }

 private:
  // The cache is keyed by the SQL as given, before dialect rewriting. Names count up from k1, so
  // the third distinct statement becomes k3. A failed prepare adds no entry, and the returned
  // pointer stays valid because unordered_map never moves its elements on rehash.
  const std::string* prepare(std::string_view sql) {
    auto found = prepared_.find(std::string(sql));
    if (found != prepared_.end()) return &found->second;
    std::string name = "k" + std::to_string(prepared_.size() + 1);
    const std::string text = dialectSql(sql, SqlDialect::Postgres);
    PGresult* res = PQprepare(conn_, name.c_str(), text.c_str(), 0, nullptr);
    const bool ok = note(res);
    PQclear(res);
    if (!ok) return nullptr;
    return &prepared_.emplace(std::string(sql), std::move(name)).first->second;
  }

  // A null result counts as a fatal error. error_ and retryable_ are reset on every call, so they
  // describe only the latest operation.
  bool note(PGresult* res) {
    const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    retryable_ = false;
    error_.clear();
    if (ok) return true;
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    // Serialization failure, deadlock, a lock not to be had: the transaction may be run again.
    retryable_ = state && (!std::strcmp(state, "40001") || !std::strcmp(state, "40P01") ||
                           !std::strcmp(state, "55P03"));
    // Without a result the message comes from the connection; the newlines and spaces that libpq
    // appends are trimmed.
    error_ = res ? PQresultErrorMessage(res) : PQerrorMessage(conn_);
    while (!error_.empty() && (error_.back() == '\n' || error_.back() == ' ')) error_.pop_back();
    return false;
  }

  PGconn* conn_;
  std::unordered_map<std::string, std::string> prepared_;
  std::string error_;
  bool retryable_ = false;
};

void quiet(void*, const char*) {}

}  // namespace

// On failure, fills error with libpq's trimmed message and frees the handle before returning null.
std::unique_ptr<SqlSession> openPostgresSession(const std::string& uri, std::string& error) {
  PGconn* conn = PQconnectdb(uri.c_str());
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    error = conn ? PQerrorMessage(conn) : "out of memory";
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
    PQfinish(conn);
    return nullptr;
  }
  // "already exists, skipping" and the like are not the host's output.
  PQsetNoticeProcessor(conn, quiet, nullptr);
  return std::make_unique<PostgresSession>(conn);
}

}  // namespace server

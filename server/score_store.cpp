#include "score_store.h"

#include <sqlite3.h>

namespace server {
namespace {

constexpr const char* kOrder = "ORDER BY score DESC, id ASC LIMIT 10";

}  // namespace

ScoreStore::~ScoreStore() {
  if (db_) sqlite3_close(db_);
}

bool ScoreStore::open(const std::string& path, std::string& error) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    error = db_ ? sqlite3_errmsg(db_) : "out of memory";
    return false;
  }
  sqlite3_busy_timeout(db_, 2000);
  char* message = nullptr;
  const char* schema =
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE IF NOT EXISTS scores("
      " id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " name TEXT NOT NULL,"
      " score INTEGER NOT NULL,"
      " created INTEGER NOT NULL DEFAULT (strftime('%s','now')));";
  if (sqlite3_exec(db_, schema, nullptr, nullptr, &message) != SQLITE_OK) {
    error = message ? message : "cannot create the table";
    sqlite3_free(message);
    return false;
  }
  return true;
}

std::vector<ScoreRow> ScoreStore::topTen() {
  std::lock_guard lock(mutex_);
  std::vector<ScoreRow> rows;
  sqlite3_stmt* stmt = nullptr;
  std::string sql = std::string("SELECT name, score FROM scores ") + kOrder;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* name = sqlite3_column_text(stmt, 0);
    rows.push_back({name ? reinterpret_cast<const char*>(name) : "",
                    static_cast<int32_t>(sqlite3_column_int(stmt, 1))});
  }
  sqlite3_finalize(stmt);
  return rows;
}

bool ScoreStore::add(const std::string& name, int32_t score) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, "INSERT INTO scores(name, score) VALUES(?, ?)", -1, &stmt, nullptr) != SQLITE_OK)
    return false;
  sqlite3_bind_text(stmt, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(stmt, 2, score);
  bool ok = sqlite3_step(stmt) == SQLITE_DONE;
  sqlite3_finalize(stmt);
  if (!ok) return false;
  // Only the best ten are ever shown, so only they are kept.
  std::string prune = std::string("DELETE FROM scores WHERE id NOT IN (SELECT id FROM scores ") + kOrder + ")";
  sqlite3_exec(db_, prune.c_str(), nullptr, nullptr, nullptr);
  return true;
}

}  // namespace server

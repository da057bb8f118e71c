#pragma once
// The top ten kept in SQLite: every accepted score is stored, only the best
// ten stay, best first and earlier submissions first among equal scores.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace server {

struct ScoreRow {
  std::string name;
  int32_t score = 0;
};

class ScoreStore {
 public:
  ScoreStore() = default;
  ~ScoreStore();
  ScoreStore(const ScoreStore&) = delete;
  ScoreStore& operator=(const ScoreStore&) = delete;

  bool open(const std::string& path, std::string& error);
  std::vector<ScoreRow> topTen();
  bool add(const std::string& name, int32_t score);

 private:
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace server

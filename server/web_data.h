#pragma once
// What the public pages show, taken from this host: the top ten from its score store,
// the scores waiting for their replays from its verifier, and the runs it verified,
// kept so that they can be watched.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "web_pages.h"

namespace server {

class ScoreStore;
class ScoreVerifier;

class HostPublicData : public PublicData {
 public:
  // verifier may be null: a host without verification has nothing pending and no runs.
  HostPublicData(ScoreStore& store, ScoreVerifier* verifier);

  // A verified campaign game: its bundle is kept under a new id.
  void keepRun(const std::string& name, int32_t score, std::string bundle);

  std::vector<WebScore> topTen() override;
  std::vector<WebPending> pending() override;
  std::vector<WebRecord> levelRecords(int level) override;
  std::optional<std::vector<uint8_t>> run(const std::string& id) override;
  uint64_t generation() override;

  // How many verified games, and how many of their bytes, are kept at most; the oldest go first.
  static constexpr size_t kMaxKeptRuns = 200;
  static constexpr size_t kMaxKeptBytes = size_t(128) << 20;

 private:
  struct Kept {
    std::string id, name;
    int32_t score = 0;
    std::string bundle;
  };
  ScoreStore& store_;
  ScoreVerifier* verifier_;
  std::mutex mutex_;  // guards kept_ and nextId_
  std::deque<Kept> kept_;
  uint64_t nextId_ = 1;
  size_t keptBytes_ = 0;
};

}  // namespace server

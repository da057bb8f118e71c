#pragma once
// What the public pages show, from the host's store: the top ten with the games that
// proved its scores, the scores waiting to be decided, and each level's records with
// their replays, and the published maps. Run ids: "g<job>" a listed score's game,
// "r<replay>" a record's run, "p<map>" a published map's proof, "m<run>" a run of a
// map's records.
#include "web_pages.h"

namespace server {

class ScoreStore;

class StorePublicData : public PublicData {
 public:
  explicit StorePublicData(ScoreStore& store) : store_(store) {}

  std::vector<WebScore> topTen() override;
  std::vector<WebPending> pending() override;
  std::vector<WebRecord> levelRecords(int level) override;
  std::optional<int64_t> runSize(const std::string& id) override;
  std::optional<std::string> runPiece(const std::string& id, int64_t index) override;
  bool mapList(WebMapOrder order, int64_t offset, int64_t perPage, std::vector<WebMap>& maps,
               int64_t& total) override;
  std::optional<WebMap> publishedMap(int64_t id) override;
  std::vector<WebRecord> mapRecords(int64_t id) override;
  std::optional<std::vector<uint8_t>> mapFileBytes(int64_t id) override;

 private:
  ScoreStore& store_;
};

// "YYYY-MM-DD" (UTC) of a time in seconds since 1970; empty for 0.
std::string dateOf(int64_t secondsSince1970);

}  // namespace server

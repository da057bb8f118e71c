#include "web_data.h"

#include "score_store.h"
#include "verified_scores.h"

namespace server {

HostPublicData::HostPublicData(ScoreStore& store, ScoreVerifier* verifier) : store_(store), verifier_(verifier) {}

void HostPublicData::keepRun(const std::string& name, int32_t score, std::string bundle) {
  std::lock_guard<std::mutex> lock(mutex_);
  while (!kept_.empty() && (kept_.size() >= kMaxKeptRuns || keptBytes_ + bundle.size() > kMaxKeptBytes)) {
    keptBytes_ -= kept_.front().bundle.size();
    kept_.pop_front();
  }
  keptBytes_ += bundle.size();
  kept_.push_back({"g" + std::to_string(nextId_++), name, score, std::move(bundle)});
}

std::vector<WebScore> HostPublicData::topTen() {
  std::vector<WebScore> rows;
  for (const auto& r : store_.topTen()) rows.push_back({r.name, r.score, {}, {}});
  std::lock_guard<std::mutex> lock(mutex_);
  // The newest game that made a listed name and score proves it.
  for (auto& row : rows)
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it)
      if (it->name == row.name && it->score == row.score) {
        row.runId = it->id;
        break;
      }
  return rows;
}

std::vector<WebPending> HostPublicData::pending() {
  std::vector<WebPending> out;
  if (verifier_)
    for (const auto& [name, score] : verifier_->waiting()) out.push_back({name, score});
  return out;
}

// This host keeps no per-level records.
std::vector<WebRecord> HostPublicData::levelRecords(int) { return {}; }

std::optional<std::vector<uint8_t>> HostPublicData::run(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& k : kept_)
    if (k.id == id) return std::vector<uint8_t>(k.bundle.begin(), k.bundle.end());
  return std::nullopt;
}

uint64_t HostPublicData::generation() {
  // A digest of everything the pages show, so that a change made anywhere is seen.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const std::string& text) {
    for (const unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xff) * 1099511628211ull;
  };
  for (const auto& r : topTen()) mix(r.name + "|" + std::to_string(r.score) + "|" + r.runId);
  mix("pending");
  for (const auto& p : pending()) mix(p.name + "|" + std::to_string(p.score));
  return h;
}

}  // namespace server

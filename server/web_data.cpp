/*
 * Adapts the score store to the PublicData interface the public pages read. Each method runs one
 * store query and turns its rows into the pages' plain structs: dates become UTC days, record
 * kinds become their shown wording, and times go through the game's own formatter. Each kept run
 * gets a one-letter-prefixed id. runSize and runPiece read such an id back and dispatch on its
 * prefix to the matching store call, so an id handed out in a list is what later fetches that
 * run's bytes. A failed query gives an empty list or nothing; only mapList reports failure, as
 * false.
 */
#include "web_data.h"

#include <charconv>
#include <cstdio>
#include <cstdint>
#include <ctime>

#include "gameplay/run_summary.h"
#include "score_store.h"

namespace server {
namespace {

// The number after a one-letter prefix: "g12" -> 12; 0 when id is not of that form (one
// spelling per run: "g012" is not "g12").
int64_t idNumber(const std::string& id, char prefix) {
  // A single letter such as "g" is rejected, and so is any leading zero, "g0" included.
  if (id.size() < 2 || id[0] != prefix || id[1] == '0') return 0;
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(id.data() + 1, id.data() + id.size(), n);
  // from_chars has to consume every character. "g12x" stops at 'x', so it gives 0. "g-5" parses to
  // -5 and fails the n > 0 test. A number too large for int64_t sets an error code and gives 0.
  return ec == std::errc() && end == id.data() + id.size() && n > 0 ? n : 0;
}

// The game's own words for a run's time; a stored time outside a run's range shows as 0.
std::string duration(int64_t ms) {
  // The stored value is narrowed to 32 unsigned bits only when it fits. A negative value, or one
  // above UINT32_MAX, is shown as the text for 0.
  return gameplay::runTimeText(ms >= 0 && ms <= int64_t{UINT32_MAX} ? static_cast<uint32_t>(ms) : 0);
}

// A record as the pages show it; false for a kind they do not know.
bool webRecordOf(const LevelRecord& r, WebRecord& w) {
  // Kinds are matched by exact string. On an unknown kind, w is left untouched and both record
  // lists skip the row.
  if (r.kind == "score") {
    w.what = "Best score";
    w.value = std::to_string(r.value);
  } else if (r.kind == "clicks") {
    w.what = "Fewest clicks";
    w.value = std::to_string(r.value);
  } else if (r.kind == "time") {
    w.what = "Shortest time";
    w.value = duration(r.value);
  } else {
    return false;
  }
  w.name = r.name;
  // setAtMs is in milliseconds, and dateOf takes seconds. A time of 0 up to 999 ms divides to 0,
  // which dateOf shows as an empty date.
  w.date = dateOf(r.setAtMs / 1000);
  return true;
}

WebMap webMapOf(const MapInfo& m) {
  return {m.id, m.digest, m.title, m.author, m.hint, m.bytes, m.plays, m.bestScore, m.createdMs};
}

}  // namespace

// Times at or before 1970 give an empty string, as does a gmtime_r failure. The 16-byte buffer
// holds a ten-character date with a four-digit year plus its terminator.
std::string dateOf(int64_t seconds) {
  if (seconds <= 0) return "";
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  if (!gmtime_r(&t, &utc)) return "";
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
  return text;
}

std::vector<WebScore> StorePublicData::topTen() {
  std::vector<BoardRow> board;
  std::vector<WebScore> rows;
  if (!store_.topTenBoard(board)) return rows;
  for (const BoardRow& r : board)
    rows.push_back({r.name, r.score, dateOf(r.created), r.verified && r.jobId > 0 ? "g" + std::to_string(r.jobId) : ""});
  return rows;
}

std::vector<WebPending> StorePublicData::pending() {
  std::vector<PendingScore> scores;
  std::vector<WebPending> out;
  // A failed query and an empty queue both give an empty list.
  if (store_.pendingScores(scores))
    for (const PendingScore& p : scores) out.push_back({p.name, p.score});
  return out;
}

std::vector<WebRecord> StorePublicData::levelRecords(int level) {
  std::vector<LevelRecord> records;
  std::vector<WebRecord> out;
  if (!store_.levelRecords(level, records)) return out;
  for (const LevelRecord& r : records) {
    WebRecord w;
    if (!webRecordOf(r, w)) continue;
    // Campaign records use the "r" prefix, while map records use "m" for the same kind of replayId
    // number. The prefix is what later sends runSize and runPiece to the right store call.
    if (r.replayId > 0) w.runId = "r" + std::to_string(r.replayId);
    out.push_back(std::move(w));
  }
  return out;
}

std::optional<int64_t> StorePublicData::runSize(const std::string& id) {
  // Each test matches only its own first letter, so at most one branch applies. An id with any
  // other prefix, or a malformed number, gives nothing.
  if (const int64_t job = idNumber(id, 'g')) return store_.listedBundleSize(job);
  if (const int64_t replay = idNumber(id, 'r')) return store_.replaySize(replay);
  if (const int64_t map = idNumber(id, 'p')) return store_.mapProofSize(map);
  if (const int64_t run = idNumber(id, 'm')) return store_.mapRunSize(run);
  return std::nullopt;
}

std::optional<std::string> StorePublicData::runPiece(const std::string& id, int64_t index) {
  if (const int64_t job = idNumber(id, 'g')) return store_.listedBundlePart(job, index);
  // A replay is a single piece. Index 1 and above give nothing, which tells the streaming reader
  // the run has ended. A replay the store cannot find falls through to the later checks, and those
  // fail on the 'r' prefix.
  if (const int64_t replay = idNumber(id, 'r'); replay && index == 0) {
    auto bytes = store_.replay(replay);
    if (bytes) return std::string(bytes->begin(), bytes->end());
  }
  // A proof and a map's run are one replay each, one piece.
  std::optional<std::vector<uint8_t>> bytes;
  // Only one of these two lines can match a given id, so bytes is set at most once.
  if (const int64_t map = idNumber(id, 'p'); map && index == 0) bytes = store_.mapProof(map);
  if (const int64_t run = idNumber(id, 'm'); run && index == 0) bytes = store_.mapRun(run);
  if (bytes) return std::string(bytes->begin(), bytes->end());
  return std::nullopt;
}

bool StorePublicData::mapList(WebMapOrder order, int64_t offset, int64_t perPage, std::vector<WebMap>& maps,
                              int64_t& total) {
  std::vector<MapInfo> rows;
  // Every order other than Plays maps to Newest. maps is cleared only after a successful query, so
  // on failure the caller's vector is left as it was.
  if (!store_.mapList(order == WebMapOrder::Plays ? MapOrder::Plays : MapOrder::Newest, offset, perPage, rows, total))
    return false;
  maps.clear();
  for (const MapInfo& m : rows) maps.push_back(webMapOf(m));
  return true;
}

std::optional<WebMap> StorePublicData::publishedMap(int64_t id) {
  const auto m = store_.publishedMap(id);
  if (!m) return std::nullopt;
  return webMapOf(*m);
}

std::vector<WebRecord> StorePublicData::mapRecords(int64_t id) {
  std::vector<LevelRecord> records;
  std::vector<WebRecord> out;
  if (!store_.mapRecords(id, records)) return out;
  for (const LevelRecord& r : records) {
    WebRecord w;
    if (!webRecordOf(r, w)) continue;
    if (r.replayId > 0) w.runId = "m" + std::to_string(r.replayId);
    out.push_back(std::move(w));
  }
  return out;
}

std::optional<std::vector<uint8_t>> StorePublicData::mapFileBytes(int64_t id) { return store_.mapFile(id); }

}  // namespace server

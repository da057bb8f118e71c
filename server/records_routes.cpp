/*
 * Registers three GET routes that read campaign records and kept replays from ScoreStore. Each
 * route checks its single query value before touching the store. It answers 400 with a reason when
 * the value is bad, and 500 when the records cannot be read.
 */
#include "records_routes.h"

#include <httplib.h>

#include <charconv>
#include <string>

#include "http_checks.h"
#include "score_store.h"

namespace server {
namespace {

// from_chars must consume the whole text, and the value must lie in 1 to max. "12a", "0" and "-3"
// fail, and so does "+5", since from_chars takes no plus sign.
bool parseId(const std::string& text, int64_t max, int64_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= 1 && value <= max;
}

void plain(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text, "text/plain");
}

// The level of a request, or an answer saying why there is none. The parameter must
// come once and hold no '=' ("level=1=2" is no level).
bool levelOf(const httplib::Request& req, httplib::Response& res, int& level) {
  int64_t n = 0;
  if (!singleQueryValue(req.target, "level") || !parseId(req.get_param_value("level"), 65535, n)) {
    plain(res, 400, "refused: bad level\n");
    return false;
  }
  // The 65535 bound keeps the narrowing to int exact.
  level = int(n);
  return true;
}

}  // namespace

void installRecordRoutes(httplib::Server& http, ScoreStore& store) {
  // One record per kind that the level has: "kind|name|value#", kinds in the order
  // score, clicks, time (milliseconds).
  http.Get("/records.php", [&store](const httplib::Request& req, httplib::Response& res) {
    int level = 0;
    if (!levelOf(req, res, level)) return;
    std::vector<LevelRecord> records;
    if (!store.levelRecords(level, records)) return plain(res, 500, "storage failed\n");
    std::string body;
    // Records come in the store's order of kinds. A level with none gives an empty body with
    // status 200.
    for (const LevelRecord& r : records) body += r.kind + "|" + r.name + "|" + std::to_string(r.value) + "#";
    plain(res, 200, body);
  });

  http.Get("/api/records", [&store](const httplib::Request& req, httplib::Response& res) {
    int level = 0;
    if (!levelOf(req, res, level)) return;
    std::vector<LevelRecord> records;
    if (!store.levelRecords(level, records)) return plain(res, 500, "storage failed\n");
    std::string body = "{\"level\":" + std::to_string(level) + ",\"records\":[";
    for (size_t i = 0; i < records.size(); ++i) {
      const LevelRecord& r = records[i];
      // Kind and name pass through jsonString; the numbers are written as plain decimal integers.
      body += std::string(i ? "," : "") + "{\"kind\":" + jsonString(r.kind) + ",\"name\":" + jsonString(r.name) +
              ",\"value\":" + std::to_string(r.value) + ",\"replay\":" + std::to_string(r.replayId) +
              ",\"set_at_ms\":" + std::to_string(r.setAtMs) + "}";
    }
    res.set_content(body + "]}", "application/json");
  });

  http.Get("/api/replay", [&store](const httplib::Request& req, httplib::Response& res) {
    int64_t id = 0;
    if (!singleQueryValue(req.target, "id") || !parseId(req.get_param_value("id"), INT64_MAX, id))
      return plain(res, 400, "refused: bad id\n");
    const auto bytes = store.replay(id);
    // ScoreStore::replay also returns nothing when its read fails, so a storage failure is
    // answered with 404 here too.
    if (!bytes) return plain(res, 404, "no such replay\n");
    // The file name is built from the numeric id alone.
    res.set_header("Content-Disposition", "attachment; filename=\"record" + std::to_string(id) + ".kvr\"");
    res.set_content(std::string(bytes->begin(), bytes->end()), "application/octet-stream");
  });
}

}  // namespace server

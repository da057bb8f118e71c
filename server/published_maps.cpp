/*
 * Serves the two upload routes for published maps. Each reads its body within a bound and checks
 * what can be judged without playing, then either answers at once or hands the bytes to ScoreStore
 * as a job for the verification workers. The map route decodes the publishing envelope, lists
 * every problem of the map file, and answers a digest already stored without queuing anything. The
 * run route checks its name and map query values and looks the map up by digest. Both turn the
 * store's job id and queue limit into a status through answerQueued, and call the queued hook only
 * after a 202.
 */
#include "published_maps.h"

#include <httplib.h>

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/sha1.h"
#include "protocol/web_host.h"
#include "request_checks.h"
#include "http_checks.h"
#include "score_store.h"
#include "verified_scores.h"

namespace server {
namespace {

void answer(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain");
}

// Flushes at once, so each queue line appears even when standard output is piped and buffered.
void line(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

// Reads the body whole, up to limit bytes; false after answering 413 or 400 when it was
// larger or did not come whole (such a body is never looked at).
bool readBody(const httplib::ContentReader& reader, size_t limit, httplib::Response& res, std::string& body) {
  // The check is written as n > limit - body.size() rather than body.size() + n > limit; every
  // accepted chunk keeps body.size() at or under limit, so the subtraction cannot wrap. With limit
  // 100 and 90 bytes held, a 20-byte chunk fails because 20 > 10.
  bool tooLarge = false;
  const bool whole = reader([&](const char* data, size_t n) {
    if (n > limit - body.size()) {
      tooLarge = true;
      return false;
    }
    body.append(data, n);
    return true;
  });
  // whole is false whenever the reader stopped early, including when the callback refused a chunk,
  // so tooLarge tells the two refusals apart.
  if (!tooLarge && whole) return true;
  // The rest of the body was not read off the connection, so it is closed instead of reused.
  res.set_header("Connection", "close");
  if (tooLarge) answer(res, 413, "refused: the upload was larger than the limit");
  else answer(res, 400, "refused: the upload did not arrive whole");
  return false;
}

std::span<const uint8_t> bytesOf(const std::string& body) {
  return {reinterpret_cast<const uint8_t*>(body.data()), body.size()};
}

// The answer to a queued job, or to a bound on open jobs that refused it.
void answerQueued(httplib::Response& res, int64_t job, QueueLimit over) {
  if (job < 0) return answer(res, 500, "storage failed");
  // A zero job with no limit named is answered like the store-wide bound, with 503.
  if (over != QueueLimit::None || job == 0) {
    res.set_header("Retry-After", "60");
    return over == QueueLimit::Address
               ? answer(res, 429, "refused: too many uploads of this address waiting to be verified")
               : answer(res, 503, "refused: too many uploads waiting to be verified");
  }
  // The Location header names the route that reports the job's verdict.
  res.set_header("Location", "/verify.php?job=" + std::to_string(job));
  answer(res, 202, "job " + std::to_string(job));
}

}  // namespace

MapPublisher::MapPublisher(ScoreStore& store, bool trustForwardedFor)
    : store_(store), trustForwardedFor_(trustForwardedFor) {}

void MapPublisher::install(httplib::Server& http) {
  http.Post(protocol::kMapPublishPath, [this](const httplib::Request& req, httplib::Response& res,
                                               const httplib::ContentReader& reader) {
    std::string body;
    if (!readBody(reader, editor::kMaxPublishUploadBytes, res, body)) return;
    editor::PublishUpload upload;
    std::string error;
    if (!editor::decodePublishUpload(bytesOf(body), upload, error))
      return answer(res, 400, "refused: damaged upload: " + error);
    // What needs no play is refused at once, every problem on a line of its own.
    const std::vector<std::string> problems = editor::publishedMapFileProblems(upload.map);
    if (!problems.empty()) {
      std::string text;
      for (const std::string& p : problems) text += (text.empty() ? "" : "\n") + ("refused: " + p);
      return answer(res, 400, text);
    }
    // The same bytes again: one entry, nothing to play.
    const std::string digest = common::sha1Hex(upload.map.data(), upload.map.size());
    // The digest covers the map bytes only, so uploading the same map again with another proof
    // finds the first row.
    if (const std::optional<MapInfo> known = store_.findMapByDigest(digest)) {
      if (known->hidden) return answer(res, 410, "refused: the host withdrew this map");
      return answer(res, 200, "published " + std::to_string(known->id));
    }
    QueueLimit over = QueueLimit::None;
    // The whole envelope, map and proof together, becomes the job for the worker to decode again.
    const int64_t job = store_.enqueueMapJob(clientAddress(req, trustForwardedFor_), bytesOf(body), &over);
    answerQueued(res, job, over);
    // Only a queued job is logged and announced; every refusal leaves the hook uncalled.
    if (res.status == 202) {
      line("queued map " + digest + ": job " + std::to_string(job));
      if (queued) queued();
    }
  });

  http.Post(protocol::kMapRunUploadPath, [this](const httplib::Request& req, httplib::Response& res,
                                                 const httplib::ContentReader& reader) {
    std::string body;
    if (!readBody(reader, kMaxMapRunBytes, res, body)) return;
    const std::string name = req.get_param_value("name");
    // singleQueryValue refuses a parameter given more than once, so the value checked is the only
    // one sent.
    if (!singleQueryValue(req.target, "name") || !validName(name)) return answer(res, 400, "refused: bad name");
    const std::string digest = req.get_param_value("map");
    if (!singleQueryValue(req.target, "map") || !validMapDigest(digest)) return answer(res, 400, "refused: bad map");
    const std::optional<MapInfo> map = store_.findMapByDigest(digest);
    // A hidden map gets the same 404 as an unknown digest.
    if (!map || map->hidden) return answer(res, 404, "no such map");
    QueueLimit over = QueueLimit::None;
    // The run's score is the worker's to find: the replay holds it.
    const int64_t job =
        store_.enqueueRunJob(name, 0, map->id, clientAddress(req, trustForwardedFor_), bytesOf(body), &over);
    answerQueued(res, job, over);
    if (res.status == 202) {
      line("queued run " + name + " on map " + std::to_string(map->id) + ": job " + std::to_string(job));
      if (queued) queued();
    }
  });
}

}  // namespace server

#include "verified_scores.h"

#include <arpa/inet.h>
#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

#include "gameplay/replay.h"
#include "levelfiles/dpack.h"
#include "http_checks.h"
#include "editor/publish.h"
#include "pending_scores.h"
#include "protocol/web_host.h"
#include "published_maps.h"
#include "request_checks.h"
#include "score_store.h"

namespace server {
namespace {

// One line per verdict, beside the request lines.
void say(const char* verdict, const std::string& name, int32_t score, const std::string& reason = {}) {
  if (reason.empty())
    std::printf("%s %s %d\n", verdict, name.c_str(), score);
  else
    std::printf("%s %s %d: %s\n", verdict, name.c_str(), score, reason.c_str());
  std::fflush(stdout);
}

void answer(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain");
}

std::optional<size_t> contentLength(const httplib::Request& req) {
  if (!req.has_header("Content-Length")) return std::nullopt;
  const std::string text = req.get_header_value("Content-Length");
  size_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // A length that does not parse or does not fit counts as too large.
  if (ec != std::errc() || end != text.data() + text.size()) return SIZE_MAX;
  return n;
}

}  // namespace

std::vector<FrontUpload> verifiedUploads() {
  return {{protocol::kReplayUploadPath, gameplay::kMaxBundleBytes},
          {protocol::kMapPublishPath, editor::kMaxPublishUploadBytes},
          {protocol::kMapRunUploadPath, kMaxMapRunBytes}};
}

size_t uploadLimitFor(std::string_view path) {
  for (const FrontUpload& u : verifiedUploads())
    if (path == u.path) return u.maxBytes;
  return kMaxOtherPayload;
}

std::string clientAddress(const httplib::Request& req, bool trustForwardedFor) {
  if (trustForwardedFor && req.has_header("X-Forwarded-For")) {
    const std::string chain = req.get_header_value("X-Forwarded-For");
    const size_t comma = chain.rfind(',');
    std::string last = comma == std::string::npos ? chain : chain.substr(comma + 1);
    while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.erase(0, 1);
    while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.pop_back();
    // Only an address the balancer could have written; anything else is the client's own
    // text, and the connection's address counts instead.
    in6_addr v6{};
    in_addr v4{};
    if (last.size() < INET6_ADDRSTRLEN && last.find('\0') == std::string::npos &&
        (inet_pton(AF_INET, last.c_str(), &v4) == 1 || inet_pton(AF_INET6, last.c_str(), &v6) == 1))
      return addressKey(last);
  }
  return addressKey(req.remote_addr);
}

ScoreVerifier::ScoreVerifier(ScoreStore& store, std::filesystem::path campaign, bool trustForwardedFor)
    : store_(store), campaign_(std::move(campaign)), trustForwardedFor_(trustForwardedFor) {}

bool ScoreVerifier::campaignReadable(std::string& error) const {
  if (levelfiles::countPackEntries(campaign_) > 0) return true;
  error = "no campaign levels in " + campaign_.string();
  return false;
}

bool ScoreVerifier::hold(const std::string& name, int32_t score, const httplib::Request& req) {
  std::vector<DroppedScore> dropped;
  const bool ok = store_.holdPending(name, score, clientAddress(req, trustForwardedFor_), dropped);
  for (const DroppedScore& d : dropped) say("dropped", d.name, d.score, d.reason);
  if (ok) say("waiting", name, score, "held until its replays prove it");
  return ok;
}

void ScoreVerifier::install(httplib::Server& http) {
  // Each upload path may carry its own bound; everything else keeps the usual limit.
  // Lengths are judged before any body is read, so an oversized request costs nothing.
  size_t most = kMaxOtherPayload;
  for (const FrontUpload& u : verifiedUploads()) most = std::max(most, u.maxBytes);
  http.set_payload_max_length(most);
  http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    const size_t limit = req.method == "POST" ? uploadLimitFor(req.path) : kMaxOtherPayload;
    const auto length = contentLength(req);
    if (length && *length > limit) {
      answer(res, 413, "refused: larger than " + std::to_string(limit) + " bytes");
      res.set_header("Connection", "close");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  http.Post(protocol::kReplayUploadPath, [this](const httplib::Request& req, httplib::Response& res,
                                                 const httplib::ContentReader& reader) {
    // The front hands on only uploads that came whole in time; the limit is kept here too.
    std::string bundle;
    bool tooLarge = false;
    const bool whole = reader([&](const char* data, size_t n) {
      if (n > gameplay::kMaxBundleBytes - bundle.size()) {
        tooLarge = true;
        return false;
      }
      bundle.append(data, n);
      return true;
    });
    if (tooLarge || !whole) {
      // A body that did not arrive whole is never played.
      res.set_header("Connection", "close");
      return tooLarge ? answer(res, 413, "refused: the upload was larger than the limit")
                      : answer(res, 400, "refused: the upload did not arrive whole");
    }

    // The put's own rules: an upload names a score as a put could have sent it.
    const std::string name = req.get_param_value("name");
    int32_t score = 0;
    if (checkPutRequest("put", name, req.get_param_value("score"), req.get_param_value("hash"), score))
      return answer(res, 400, "refused: bad name, score or hash");

    // Stored as a job and answered at once; a worker plays it.
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(bundle.data()), bundle.size());
    std::vector<DroppedScore> dropped;
    QueueLimit over = QueueLimit::None;
    const int64_t job = store_.enqueueJob(name, score, clientAddress(req, trustForwardedFor_), bytes, dropped, &over);
    for (const DroppedScore& d : dropped) say("dropped", d.name, d.score, d.reason);
    if (job < 0) return answer(res, 500, "storage failed");
    // Refused by a bound on the uploads waiting to be played: the score keeps waiting.
    if (over != QueueLimit::None) {
      res.set_header("Retry-After", "60");
      return over == QueueLimit::Address
                 ? answer(res, 429, "refused: too many uploads of this address waiting to be verified")
                 : answer(res, 503, "refused: too many uploads waiting to be verified");
    }
    if (job == 0) return answer(res, 409, "refused: no submitted score waits for these replays");
    say("queued", name, score, "job " + std::to_string(job));
    if (queued) queued();
    res.set_header("Location", "/verify.php?job=" + std::to_string(job));
    answer(res, 202, "job " + std::to_string(job));
  });

  // pending, listed, or dropped with the reason.
  http.Get("/verify.php", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string text = req.get_param_value("job");
    int64_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (ec != std::errc() || end != text.data() + text.size() || id <= 0 || !singleQueryValue(req.target, "job"))
      return answer(res, 400, "refused: bad job");
    const std::optional<JobState> state = store_.jobState(id);
    if (!state) return answer(res, 404, "no such job");
    answer(res, 200, state->state == "dropped" ? "dropped: " + state->reason : state->state);
  });
}

}  // namespace server

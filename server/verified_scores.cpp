#include "verified_scores.h"

#include <httplib.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

#include "common/score_digest.h"
#include "gameplay/replay.h"
#include "levelfiles/dpack.h"
#include "replay_check.h"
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

ScoreVerifier::ScoreVerifier(ScoreStore& store, std::filesystem::path campaign)
    : store_(store), campaign_(std::move(campaign)) {}

bool ScoreVerifier::campaignReadable(std::string& error) const {
  if (levelfiles::countPackEntries(campaign_) > 0) return true;
  error = "no campaign levels in " + campaign_.string();
  return false;
}

void ScoreVerifier::dropExpired(std::chrono::steady_clock::time_point now) {
  while (!waiting_.empty() && now - waiting_.front().since > kReplayWait) {
    say("dropped", waiting_.front().name, waiting_.front().score,
        "no replays within " + std::to_string(kReplayWait.count()) + " s");
    waiting_.pop_front();
  }
}

void ScoreVerifier::hold(const std::string& name, int32_t score) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  dropExpired(now);
  if (waiting_.size() >= kMaxWaitingScores) {
    say("dropped", waiting_.front().name, waiting_.front().score, "too many scores waiting for replays");
    waiting_.pop_front();
  }
  waiting_.push_back({name, score, now});
  say("waiting", name, score, "held until its replays prove it");
}

std::vector<std::pair<std::string, int32_t>> ScoreVerifier::waiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  dropExpired(std::chrono::steady_clock::now());
  std::vector<std::pair<std::string, int32_t>> out;
  for (const auto& w : waiting_) out.emplace_back(w.name, w.score);
  return out;
}

bool ScoreVerifier::take(const std::string& name, int32_t score) {
  std::lock_guard<std::mutex> lock(mutex_);
  dropExpired(std::chrono::steady_clock::now());
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    if (it->name == name && it->score == score) {
      waiting_.erase(it);
      return true;
    }
  }
  return false;
}

void ScoreVerifier::install(httplib::Server& http) {
  // The upload may carry a whole campaign game; everything else keeps the usual limit.
  // Lengths are judged before any body is read, so an oversized request costs nothing.
  http.set_payload_max_length(gameplay::kMaxBundleBytes);
  http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    const size_t limit = req.path == gameplay::kReplayUploadPath ? gameplay::kMaxBundleBytes : kMaxOtherPayload;
    const auto length = contentLength(req);
    if (length && *length > limit) {
      answer(res, 413, "refused: larger than " + std::to_string(limit) + " bytes");
      res.set_header("Connection", "close");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  http.Post(gameplay::kReplayUploadPath, [this](const httplib::Request& req, httplib::Response& res,
                                                 const httplib::ContentReader& reader) {
    // The body is read here, piece by piece, so that a chunked upload is cut off as soon
    // as it passes the limit or takes too long.
    std::string bundle;
    const char* cut = nullptr;
    const auto started = std::chrono::steady_clock::now();
    reader([&](const char* data, size_t n) {
      if (n > gameplay::kMaxBundleBytes - bundle.size()) cut = "larger than the limit";
      else if (std::chrono::steady_clock::now() - started > kMaxUploadTime) cut = "too slow";
      if (cut) return false;
      bundle.append(data, n);
      return true;
    });
    if (cut) {
      res.set_header("Connection", "close");
      return answer(res, 413, std::string("refused: the upload was ") + cut);
    }

    const std::string name = req.get_param_value("name");
    const std::string scoreText = req.get_param_value("score");
    int32_t score = 0;
    const auto [end, ec] = std::from_chars(scoreText.data(), scoreText.data() + scoreText.size(), score);
    std::string hash = req.get_param_value("hash");
    for (char& c : hash) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ec != std::errc() || end != scoreText.data() + scoreText.size() || score <= 0 ||
        hash != common::highscoreDigest(name, score))
      return answer(res, 400, "refused: bad name, score or hash");
    if (!take(name, score)) return answer(res, 409, "refused: no submitted score waits for these replays");

    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(bundle.data()), bundle.size());
    GameVerdict verdict;
    {
      std::lock_guard<std::mutex> lock(checking_);
      verdict = checkCampaignGame(bytes, campaign_, score);
    }
    if (!verdict.ok) {
      say("dropped", name, score, verdict.reason);
      return answer(res, 422, "refused: " + verdict.reason);
    }
    if (!store_.add(name, score)) return answer(res, 500, "storage failed");
    say("verified", name, score);
    if (onVerified) onVerified(name, score, std::move(bundle));
    answer(res, 200, "OK");
  });
}

}  // namespace server

#include "verified_scores.h"

#include <httplib.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iterator>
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

VerificationQueue::VerificationQueue() : thread_([this] { loop(); }) {}


VerificationQueue::~VerificationQueue() {
  shutDown();
  thread_.join();
}

void VerificationQueue::shutDown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (Job* job : jobs_) job->done = true;
    jobs_.clear();
  }
  wake_.notify_all();
  done_.notify_all();
}

bool VerificationQueue::run(const std::function<void()>& work) {
  Job job{&work};
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopping_) return false;
  jobs_.push_back(&job);
  wake_.notify_one();
  done_.wait(lock, [&] { return job.done; });
  return job.ran;
}

void VerificationQueue::loop() {
  // Below the threads that answer requests: a game being checked takes the processor
  // only when they do not need it.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    Job* job = jobs_.front();
    jobs_.pop_front();
    lock.unlock();
    (*job->run)();
    // The replays of a game take up to a few hundred megabytes; they go back now.
    malloc_trim(0);
    lock.lock();
    job->ran = job->done = true;
    done_.notify_all();
  }
}

ScoreVerifier::ScoreVerifier(ScoreStore& store, std::filesystem::path campaign)
    : store_(store), campaign_(std::move(campaign)) {}

bool ScoreVerifier::campaignReadable(std::string& error) const {
  if (levelfiles::countPackEntries(campaign_) > 0) return true;
  error = "no campaign levels in " + campaign_.string();
  return false;
}

void ScoreVerifier::hold(const std::string& name, int32_t score, const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  for (const PendingScores::Entry& e : waiting_.expire(now))
    say("dropped", e.name, e.score, "no replays within " + std::to_string(kReplayWait.count()) + " s");
  for (const PendingScores::Entry& e : waiting_.hold(name, score, addressKey(address), now))
    say("dropped", e.name, e.score, "too many scores waiting for replays");
  say("waiting", name, score, "held until its replays prove it");
}

bool ScoreVerifier::take(const std::string& name, int32_t score, const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const PendingScores::Entry& e : waiting_.expire(std::chrono::steady_clock::now()))
    say("dropped", e.name, e.score, "no replays within " + std::to_string(kReplayWait.count()) + " s");
  return waiting_.take(name, score, addressKey(address));
}

CheckBudget ScoreVerifier::budgetFor(const std::string& address) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  // Work older than the window no longer counts, for this address or any other.
  for (auto it = work_.begin(); it != work_.end();) {
    while (!it->second.empty() && now - it->second.front().at > kAddressWindow) it->second.pop_front();
    it = it->second.empty() ? work_.erase(it) : std::next(it);
  }
  size_t frames = 0, clicks = 0;
  if (auto it = work_.find(addressKey(address)); it != work_.end())
    for (const Work& w : it->second) frames += w.frames, clicks += w.clicks;
  CheckBudget budget;
  budget.frames = std::min(budget.frames, kMaxAddressFrames - std::min(frames, kMaxAddressFrames));
  budget.clicks = std::min(budget.clicks, kMaxAddressClicks - std::min(clicks, kMaxAddressClicks));
  return budget;
}

void ScoreVerifier::charge(const std::string& address, size_t frames, size_t clicks) {
  std::lock_guard<std::mutex> lock(mutex_);
  work_[addressKey(address)].push_back({std::chrono::steady_clock::now(), frames, clicks});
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

    const std::string name = req.get_param_value("name");
    const std::string scoreText = req.get_param_value("score");
    int32_t score = 0;
    const auto [end, ec] = std::from_chars(scoreText.data(), scoreText.data() + scoreText.size(), score);
    std::string hash = req.get_param_value("hash");
    for (char& c : hash) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ec != std::errc() || end != scoreText.data() + scoreText.size() || score <= 0 ||
        hash != common::highscoreDigest(name, score))
      return answer(res, 400, "refused: bad name, score or hash");
    const CheckBudget budget = budgetFor(req.remote_addr);
    if (budget.frames == 0 || budget.clicks == 0) {
      res.set_header("Retry-After", std::to_string(std::chrono::seconds(kAddressWindow).count()));
      return answer(res, 429, "refused: this address had as much played again as it may within the hour");
    }
    if (!take(name, score, req.remote_addr))
      return answer(res, 409, "refused: no submitted score waits for these replays");

    GameVerdict verdict;
    CheckBudget left = budget;
    const bool checked = checking_.run([&] {
      const auto bytes = std::span(reinterpret_cast<const uint8_t*>(bundle.data()), bundle.size());
      verdict = checkCampaignGame(bytes, campaign_, score, left);
      std::string().swap(bundle);
    });
    if (!checked) {
      res.set_header("Connection", "close");
      return answer(res, 503, "refused: the host is stopping");
    }
    charge(req.remote_addr, budget.frames - left.frames, budget.clicks - left.clicks);
    if (verdict.overBudget && (budget.frames < kMaxCheckedFrames || budget.clicks < kMaxCheckedClicks)) {
      // Within a request's bounds but past what the address has left: the score waits on.
      hold(name, score, req.remote_addr);
      res.set_header("Retry-After", std::to_string(std::chrono::seconds(kAddressWindow).count()));
      return answer(res, 429, "refused: this address had as much played again as it may within the hour");
    }
    if (!verdict.ok) {
      say("dropped", name, score, verdict.reason);
      return answer(res, 422, "refused: " + verdict.reason);
    }
    if (!store_.add(name, score)) return answer(res, 500, "storage failed");
    say("verified", name, score);
    answer(res, 200, "OK");
  });
}

}  // namespace server

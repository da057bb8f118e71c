#pragma once
// The verified top ten (korvana-server --verify): a submitted score waits until the
// replays of the campaign game that made it arrive, and is stored only when they prove
// it; otherwise it is dropped and the reason is logged on standard output.
//
// Playing replays again is the host's one costly task, so it is bounded three ways: per
// request (replay_check.h), per address over an hour, and by running on one thread of
// its own at a lower priority, apart from the workers that answer the game's list and
// put requests. Waiting scores are kept per name and address; one address's submissions
// never push out another's.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "pending_scores.h"
#include "replay_check.h"

namespace httplib {
class Server;
}

namespace server {

class ScoreStore;

// How long a score waits for its replays, and how many may wait at once: in all, and
// from one address.
inline constexpr std::chrono::seconds kReplayWait{120};
inline constexpr size_t kMaxWaitingScores = 1000;
inline constexpr size_t kMaxWaitingPerAddress = 20;
// An upload whose body has not come whole this long after its first byte is cut off
// (408) and never verified.
inline constexpr std::chrono::seconds kMaxUploadTime{30};
// What requests other than the upload may carry, as without --verify.
inline constexpr size_t kMaxOtherPayload = 64 * 1024;
// What one address may have played within an hour: four of the largest games.
inline constexpr std::chrono::minutes kAddressWindow{60};
inline constexpr size_t kMaxAddressFrames = 4 * kMaxCheckedFrames;
inline constexpr size_t kMaxAddressClicks = 4 * kMaxCheckedClicks;

// Checks games one after another on a thread of its own, at a lower priority than the
// threads that answer requests, and gives the memory of each back when it is done.
class VerificationQueue {
 public:
  VerificationQueue();
  ~VerificationQueue();
  VerificationQueue(const VerificationQueue&) = delete;
  VerificationQueue& operator=(const VerificationQueue&) = delete;

  // Runs job on the checking thread and waits for it; false, without running it, once the
  // queue is shut down.
  bool run(const std::function<void()>& job);
  // Jobs not yet begun are not run; the one under way finishes.
  void shutDown();

 private:
  void loop();
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  struct Job {
    const std::function<void()>* run;
    bool done = false, ran = false;
  };
  std::deque<Job*> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

class ScoreVerifier {
 public:
  ScoreVerifier(ScoreStore& store, std::filesystem::path campaign);
  ScoreVerifier(const ScoreVerifier&) = delete;
  ScoreVerifier& operator=(const ScoreVerifier&) = delete;

  // False with a reason when the campaign archive cannot be read.
  bool campaignReadable(std::string& error) const;
  // A submission from address that passed the list's checks: it waits for its replays.
  void hold(const std::string& name, int32_t score, const std::string& address);
  // The upload path, and the limits on request bodies that it needs.
  void install(httplib::Server& http);
  // The host is stopping: uploads still waiting to be checked are answered 503.
  void shutDown() { checking_.shutDown(); }

 private:
  struct Work {
    std::chrono::steady_clock::time_point at;
    size_t frames, clicks;
  };
  // The waiting submission of name and score from address, taken out; false when none.
  bool take(const std::string& name, int32_t score, const std::string& address);
  // What address may still have played now, at most a request's budget.
  CheckBudget budgetFor(const std::string& address);
  void charge(const std::string& address, size_t frames, size_t clicks);

  ScoreStore& store_;
  std::filesystem::path campaign_;
  std::mutex mutex_;  // guards waiting_ and work_
  PendingScores waiting_{kMaxWaitingScores, kMaxWaitingPerAddress, kReplayWait};
  std::map<std::string, std::deque<Work>> work_;  // by address, within the window
  VerificationQueue checking_;
};

}  // namespace server

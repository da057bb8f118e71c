#pragma once
// The verified top ten (korvana-server --verify): a submitted score waits until the
// replays of the campaign game that made it arrive, and is stored only when they prove
// it; otherwise it is dropped and the reason is logged on standard output.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace server {

class ScoreStore;

// How long a score waits for its replays, and how many may wait at once.
inline constexpr std::chrono::seconds kReplayWait{120};
inline constexpr size_t kMaxWaitingScores = 1000;
// An upload that takes longer than this is cut off.
inline constexpr std::chrono::seconds kMaxUploadTime{30};
// What requests other than the upload may carry, as without --verify.
inline constexpr size_t kMaxOtherPayload = 64 * 1024;

class ScoreVerifier {
 public:
  ScoreVerifier(ScoreStore& store, std::filesystem::path campaign);
  ScoreVerifier(const ScoreVerifier&) = delete;
  ScoreVerifier& operator=(const ScoreVerifier&) = delete;

  // False with a reason when the campaign archive cannot be read.
  bool campaignReadable(std::string& error) const;
  // A submission that passed the list's checks: it waits for its replays.
  void hold(const std::string& name, int32_t score);
  // The upload path, and the limits on request bodies that it needs.
  void install(httplib::Server& http);
  // The submissions waiting for their replays, oldest first.
  std::vector<std::pair<std::string, int32_t>> waiting();
  // Called with a verified game's bundle once its score is stored.
  std::function<void(const std::string& name, int32_t score, std::string bundle)> onVerified;

 private:
  struct Waiting {
    std::string name;
    int32_t score;
    std::chrono::steady_clock::time_point since;
  };
  // The waiting submission of name and score, taken out; false when none waits.
  bool take(const std::string& name, int32_t score);
  void dropExpired(std::chrono::steady_clock::time_point now);  // with mutex_ held

  ScoreStore& store_;
  std::filesystem::path campaign_;
  std::mutex mutex_;  // guards waiting_
  std::deque<Waiting> waiting_;
  // One game is played again at a time, so that concurrent uploads add up neither the
  // memory of their replays nor the processor time.
  std::mutex checking_;
};

}  // namespace server

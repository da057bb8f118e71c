#pragma once
// Scores submitted under --verify that wait for their replays, kept per address: one
// address's submissions never push out another's. The digest of a submission is public
// arithmetic, so anyone can submit any number of them; each address may keep a share of
// the list, and when the whole list is full the address holding the most gives up its
// oldest.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace server {

class PendingScores {
 public:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    std::string name;
    int32_t score = 0;
    Clock::time_point since;
  };

  PendingScores(std::size_t maxInAll, std::size_t maxPerAddress, Clock::duration wait)
      : maxInAll_(maxInAll), maxPerAddress_(maxPerAddress), wait_(wait) {}

  // Keeps a submission; returns the ones it pushed out (at most one).
  std::vector<Entry> hold(const std::string& name, int32_t score, const std::string& address, Clock::time_point now);
  // Takes out the submission of name and score from address; false when none waits.
  bool take(const std::string& name, int32_t score, const std::string& address);
  // Removes and returns the submissions that waited longer than the wait.
  std::vector<Entry> expire(Clock::time_point now);
  std::size_t size() const { return count_; }

 private:
  std::size_t maxInAll_, maxPerAddress_;
  Clock::duration wait_;
  std::map<std::string, std::deque<Entry>> byAddress_;  // oldest first
  std::size_t count_ = 0;
};

// The key an address is counted under: an IPv6 address by its /64 network, which one
// subscriber usually holds whole; an IPv4 address as it is.
std::string addressKey(const std::string& address);

}  // namespace server

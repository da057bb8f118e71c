/*
 * Holds pending scores per address in arrival order, within a per-address cap, a total cap and a
 * wait time; count_ totals the entries in all lists, and a list that empties is erased. hold and
 * expire return every entry they drop, and take removes one exact match. addressKey groups IPv6
 * clients by their /64 prefix.
 */
#include "pending_scores.h"

#include <arpa/inet.h>

#include <cstring>
#include <iterator>

namespace server {

std::vector<PendingScores::Entry> PendingScores::hold(const std::string& name, int32_t score,
                                                      const std::string& address, Clock::time_point now) {
  // Expired entries are dropped first, so they free room before any cap is checked.
  std::vector<Entry> out = expire(now);
  auto victim = byAddress_.end();
  auto mine = byAddress_.find(address);
  if (mine != byAddress_.end() && mine->second.size() >= maxPerAddress_) {
    victim = mine;
  } else if (count_ >= maxInAll_) {
    victim = byAddress_.begin();
    for (auto it = byAddress_.begin(); it != byAddress_.end(); ++it)
      if (it->second.size() > victim->second.size()) victim = it;
  }
  if (victim != byAddress_.end()) {
    out.push_back(std::move(victim->second.front()));
    victim->second.pop_front();
    --count_;
    if (victim->second.empty()) byAddress_.erase(victim);
  }
  byAddress_[address].push_back({name, score, now});
  ++count_;
  return out;
}

bool PendingScores::take(const std::string& name, int32_t score, const std::string& address) {
  auto mine = byAddress_.find(address);
  if (mine == byAddress_.end()) return false;
  for (auto it = mine->second.begin(); it != mine->second.end(); ++it) {
    if (it->name == name && it->score == score) {
      mine->second.erase(it);
      --count_;
      if (mine->second.empty()) byAddress_.erase(mine);
      return true;
    }
  }
  return false;
}

std::vector<PendingScores::Entry> PendingScores::expire(Clock::time_point now) {
  std::vector<Entry> out;
  for (auto it = byAddress_.begin(); it != byAddress_.end();) {
    auto& list = it->second;
    // Each list is in arrival order because hold appends with now, so the scan stops at the first
    // entry still within wait_.
    while (!list.empty() && now - list.front().since > wait_) {
      out.push_back(std::move(list.front()));
      list.pop_front();
      --count_;
    }
    it = list.empty() ? byAddress_.erase(it) : std::next(it);
  }
  return out;
}

std::string addressKey(const std::string& address) {
  in6_addr v6{};
  // Text without a colon, or that does not parse as IPv6, is returned as given, and so is a
  // v4-mapped address.
  if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), &v6) != 1) return address;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) return address;
  // Zeroing the low 8 bytes keeps the /64 prefix: 2001:db8::1 becomes 2001:db8::/64.
  std::memset(v6.s6_addr + 8, 0, 8);
  char text[INET6_ADDRSTRLEN] = "";
  inet_ntop(AF_INET6, &v6, text, sizeof text);
  return std::string(text) + "/64";
}

}  // namespace server

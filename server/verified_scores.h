#pragma once
// The verified top ten (korvana-server --verify): a submitted score waits in the store
// until the replays of the campaign game that made it arrive; the upload becomes a
// verification job in the store, answered at once (202 and the job's id), and workers
// (threads of any host, or verify-worker processes) list the score only when the replays
// prove it. GET /verify.php?job=ID tells how a job stands.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "http_front.h"

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace server {

class ScoreStore;

// An upload whose body has not come whole this long after its first byte is cut off
// (408) and never verified.
inline constexpr std::chrono::seconds kMaxUploadTime{30};
// What requests other than the upload may carry, as without --verify.
inline constexpr size_t kMaxOtherPayload = 64 * 1024;

// The paths that take uploads under --verify, each with the most its body may carry: the
// front reads them as its uploads, the routes' own length check reads uploadLimitFor.
std::vector<FrontUpload> verifiedUploads();
// An upload path's bound, kMaxOtherPayload for any other path.
size_t uploadLimitFor(std::string_view path);

// The client's address: the connection's, or behind a load balancer (trustForwardedFor)
// the last address of its X-Forwarded-For header, the one the balancer added; an IPv6
// address by its /64 network, which one subscriber usually holds whole.
std::string clientAddress(const httplib::Request& req, bool trustForwardedFor);

class ScoreVerifier {
 public:
  ScoreVerifier(ScoreStore& store, std::filesystem::path campaign, bool trustForwardedFor);
  ScoreVerifier(const ScoreVerifier&) = delete;
  ScoreVerifier& operator=(const ScoreVerifier&) = delete;

  // False with a reason when the campaign archive cannot be read.
  bool campaignReadable(std::string& error) const;
  // A submission that passed the list's checks: it waits for its replays. False when
  // the store failed.
  bool hold(const std::string& name, int32_t score, const httplib::Request& req);
  // The upload path, /verify.php, and the limits on request bodies that they need.
  void install(httplib::Server& http);
  // Called when a job was queued (the host's own workers look at once).
  std::function<void()> queued;

 private:
  ScoreStore& store_;
  std::filesystem::path campaign_;
  bool trustForwardedFor_;
};

}  // namespace server

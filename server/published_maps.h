#pragma once
// Published maps under --verify: a designer's map with the replay that wins it at hard
// (POST /maps/publish), and players' won runs on published maps (POST /maps/runs). The
// routes check only what needs no play (framing, size, the envelope, the map file and its
// text) and answer at once; the upload becomes a job that the verification workers play,
// and GET /verify.php?job=N tells its verdict ("published N", "listed", "dropped: R").
// docs/map-publishing.md and docs/web-host-http.md describe the answers.
#include <cstddef>
#include <functional>

#include "editor/publish.h"

namespace httplib {
class Server;
}  // namespace httplib

namespace server {

class ScoreStore;

// A run's replay, as a proof may be.
inline constexpr size_t kMaxMapRunBytes = editor::kMaxProofBytes;

class MapPublisher {
 public:
  MapPublisher(ScoreStore& store, bool trustForwardedFor);
  MapPublisher(const MapPublisher&) = delete;
  MapPublisher& operator=(const MapPublisher&) = delete;

  // The two upload routes; the bounds on their bodies are ScoreVerifier::install's.
  void install(httplib::Server& http);
  // Called when a job was queued (the host's own workers look at once).
  std::function<void()> queued;

 private:
  ScoreStore& store_;
  bool trustForwardedFor_;
};

}  // namespace server

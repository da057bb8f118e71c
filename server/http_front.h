#pragma once
// The web host's connections. One thread accepts them and reads each request whole, head
// and body (of a known length or chunked), without holding a worker, under a deadline
// for the whole request and a bound on the bytes held for all requests together; only
// complete requests go to a small pool of workers, which answer them with the HTTP
// library's own request processing. A slow or idle client therefore costs a connection
// slot, never a worker, and no address may hold more than its share of slots or bytes.
// Heads that do not say plainly how long their body is are refused before any worker.
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace server {

// The routes of the web host, with the library's request processing opened to the front.
class Routes : public httplib::Server {
 public:
  using httplib::Server::process_request;

  // Runs on every request after its head is parsed and before it is routed.
  std::function<void(httplib::Request&)> prepare;

  std::size_t keepAliveMaxCount() const { return keep_alive_max_count_; }
  std::chrono::seconds keepAliveTimeout() const { return std::chrono::seconds(keep_alive_timeout_sec_); }
  std::chrono::microseconds readTimeout() const {
    return std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_);
  }
  std::chrono::microseconds writeTimeout() const {
    return std::chrono::seconds(write_timeout_sec_) + std::chrono::microseconds(write_timeout_usec_);
  }
  std::size_t payloadMaxLength() const { return payload_max_length_; }

  // The library writes a streamed reply body only while it believes it is listening.
  // It is kept listening, on a socket of its own that nobody reaches (an abstract Unix
  // socket of this process), while the front does the serving. False when it cannot be.
  bool holdListening();
  void releaseListening();

 private:
  std::thread parked_;
};

// A path that takes uploads: POST to it may carry maxBytes.
struct FrontUpload {
  std::string path;
  std::size_t maxBytes = 0;
};

struct FrontLimits {
  int workers = 16;
  int maxConnections = 2048;
  int maxPerAddress = 64;
  // From a request's first byte to its last, head and body together.
  std::chrono::milliseconds requestDeadline{10000};
  // The request line and headers together.
  std::size_t maxHeadBytes = 32 * 1024;
  // The body of any request but an upload.
  std::size_t maxBodyBytes = 64 * 1024;
  // Uploads: POST to one of these paths (none when empty) may carry its maxBytes and take
  // uploadDeadline from their first byte to their last. They are answered by workers of
  // their own, so that however many wait, the others' requests never queue behind them.
  std::vector<FrontUpload> uploads;
  std::chrono::milliseconds uploadDeadline{30000};
  int uploadWorkers = 2;
  // Bulk downloads: GET of a path under this prefix (none when empty), such as a kept run
  // of many megabytes, is answered by workers of their own too, so that clients fetching
  // many at once never hold the workers the game's requests need.
  std::string bulkPrefix;
  int bulkWorkers = 4;
  // Bytes the front may hold for requests under way, over all connections and per
  // address; a request that would need more is answered 503.
  std::size_t maxBufferedBytes = std::size_t(96) << 20;
  std::size_t maxBufferedPerAddress = std::size_t(40) << 20;
  // A reply may take this long plus the time its bytes need at the slowest rate, so a
  // client that stops reading cannot keep a worker.
  std::chrono::milliseconds sendGrace{10000};
  std::size_t minSendRate = 16 * 1024;  // bytes per second
};

class HttpFront {
 public:
  explicit HttpFront(Routes& routes, FrontLimits limits = {});
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  // Listens on host:port (port 0: one the system picks). Returns the port, or -1.
  int listen(const std::string& host, int port);
  // Serves until stop(). False when there is nothing to serve on.
  bool run();
  // Makes run() return soon, after the requests being answered; any thread may call it.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace server

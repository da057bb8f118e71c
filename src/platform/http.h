#pragma once
// Blocking HTTP GET for the online services. Only http and https are spoken,
// redirects stay on those two, the connection gets 3 s and the whole request
// 10 s (an upload the time its size needs), and a reply that would exceed the caller's limit is refused rather
// than cut, so a hostile or dead host can neither freeze nor flood the game.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class HttpResult {
  Ok,             // 2xx status, body complete
  NoConnection,   // the host could not be resolved or reached
  HttpError,      // the server answered with a status other than 2xx
  TooLarge,       // the body would have exceeded maxBytes
  Failed,         // anything else: time-out, bad URL, refused protocol, broken transfer
};

struct HttpReply {
  HttpResult result = HttpResult::Failed;
  long status = 0;            // HTTP status code when one was received
  std::vector<uint8_t> body;  // filled when result is Ok, and for HttpError the host's page
  std::string error;          // short description when result is not Ok
  // The reply's header lines as "Name: value" (at most kMaxReplyHeaders, each cut at
  // kMaxReplyHeaderBytes), the last response's when redirects were followed.
  std::vector<std::string> headers;

  // The value of the named header (case-insensitive name), empty when absent.
  std::string header(std::string_view name) const;
};

inline constexpr size_t kMaxReplyHeaders = 64;
inline constexpr size_t kMaxReplyHeaderBytes = 512;

inline constexpr const char* kHttpUserAgent = "InetURL/1.0";
inline constexpr long kHttpConnectTimeoutMs = 3000;
inline constexpr long kHttpRequestTimeoutMs = 10000;
inline constexpr long kHttpMaxRedirects = 5;

HttpReply httpGet(const std::string& url, size_t maxBytes);
// The same limits for a POST of body with the given content type; a large body may be
// given longer than the usual request time (timeoutMs for the whole request).
HttpReply httpPost(const std::string& url, std::span<const uint8_t> body, const char* contentType, size_t maxBytes,
                   long timeoutMs = kHttpRequestTimeoutMs);

// Requests made on the calling thread from now on end early (HttpResult::Failed,
// "cancelled") once *flag is true, within about a second even while the host is silent,
// so a thread that owns a request can be told to stop. nullptr clears it. The flag must
// outlive the thread's requests.
void setHttpCancelFlag(const std::atomic<bool>* flag);

// Starts program (a path relative to workingDir, or absolute) without arguments
// and without waiting for it; the child is never left as a zombie of this process.
bool startDetached(const std::string& program, const std::string& workingDir);

}  // namespace platform

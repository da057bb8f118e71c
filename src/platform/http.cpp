/*
 * Carries out the blocking HTTP requests declared in the header with libcurl, and starts a program
 * apart from this process. httpGet and httpPost both lead into one request routine. It builds a
 * fresh easy handle per call, streams the body into a size-capped Sink and gathers header lines
 * into the reply. When the calling thread has set a cancel flag, it also polls that flag through a
 * progress callback. Afterwards the libcurl code and HTTP status are sorted into one HttpResult
 * with a short error text. The cancel flag is thread-local, so setHttpCancelFlag only governs
 * requests made later on the same thread.
 */
#include "platform/http.h"

#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <mutex>

// Declared for posix_spawn, which hands the started program this process's environment unchanged.
extern char** environ;

namespace platform {
namespace {

// Ties the reply body to its byte limit for onData; overflow records that the limit, not the
// network, ended the transfer, which request needs to tell TooLarge apart from other failures.
struct Sink {
  std::vector<uint8_t>* body;
  size_t maxBytes;
  bool overflow = false;
};

// Refusing here (returning less than offered) aborts the transfer at once, so an
// oversized reply never grows the buffer past its limit.
size_t onData(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  // Written as limit minus stored size so the test cannot overflow; body never passes maxBytes, so
  // the subtraction stays non-negative. Example: maxBytes 100, 90 stored, 20 offered: 20 > 10,
  // refused.
  if (n > sink->maxBytes - sink->body->size()) {
    sink->overflow = true;
    return 0;
  }
  sink->body->insert(sink->body->end(), data, data + n);
  return n;
}

// Header lines, bounded; a new response (after a redirect) starts the list afresh.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<std::vector<std::string>*>(user);
  const size_t n = size * count;
  // Only the stored copy is cut; returning the full n still tells libcurl the whole line was
  // taken, so a long header does not abort the transfer.
  std::string line(data, std::min(n, kMaxReplyHeaderBytes));
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // Each response, including those of followed redirects, begins with a status line, so only the
  // last response's headers remain; status lines are never stored, and lines past the count cap
  // are dropped without error.
  if (line.rfind("HTTP/", 0) == 0) headers->clear();
  else if (!line.empty() && headers->size() < kMaxReplyHeaders) headers->push_back(std::move(line));
  return n;
}

// Null means requests on this thread cannot be cancelled once started.
thread_local const std::atomic<bool>* cancelFlag = nullptr;

// libcurl calls this about once a second while a transfer waits, more often while data
// flows; a non-zero answer aborts the transfer.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* flag = static_cast<const std::atomic<bool>*>(user);
  // A relaxed load suffices: the flag only asks the transfer to stop and orders no other data.
  return flag->load(std::memory_order_relaxed) ? 1 : 0;
}

void initCurlOnce() {
  static std::once_flag once;
  // The library's global setup must run before any handle exists; call_once lets first requests on
  // several threads race to it and still run it once.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A GET, or a POST when body is given.
HttpReply request(const std::string& url, size_t maxBytes, const std::span<const uint8_t>* body,
                  const char* contentType, long timeoutMs) {
  HttpReply reply;
  // A flag already set ends the request before any connection; result keeps its default Failed, as
  // the header promises.
  if (cancelFlag && cancelFlag->load()) {
    reply.error = "cancelled";
    return reply;
  }
  initCurlOnce();
  CURL* curl = curl_easy_init();
  if (!curl) {
    reply.result = HttpResult::NoConnection;
    reply.error = "cannot start a request";
    return reply;
  }
  Sink sink{&reply.body, maxBytes};
  // libcurl writes into this buffer during curl_easy_perform; zeroing it lets an empty first byte
  // mean libcurl left no text.
  char errorText[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kHttpUserAgent);
  // The first URL and every redirect target are both held to http and https.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kHttpMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kHttpConnectTimeoutMs);
  // A non-positive timeout falls back to the usual request time.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs > 0 ? timeoutMs : kHttpRequestTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
  // Keeps libcurl from using signals for its time-outs, needed when requests run on threads other
  // than the main one.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  if (cancelFlag) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancelFlag));
    // Without clearing NOPROGRESS libcurl never calls the progress callback.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }
  curl_slist* headers = nullptr;
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl does not copy POSTFIELDS, so the caller's span must stay valid until perform
    // returns; request blocks until then.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    headers = curl_slist_append(headers, (std::string("Content-Type: ") + contentType).c_str());
    // No "Expect: 100-continue" pause before the body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  }

  CURLcode code = curl_easy_perform(curl);
  // Status stays 0 when no response arrived, as when the connection was refused.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_easy_cleanup(curl);
  // The header list is freed only after the handle that points at it; a null list frees nothing.
  curl_slist_free_all(headers);

  if (code == CURLE_OK && reply.status >= 200 && reply.status < 300) {
    reply.result = HttpResult::Ok;
    return reply;
  }
  // A status the host chose keeps its body: the host's own words of why (a refusal's
  // reasons). Anything else has no body worth keeping.
  if (code == CURLE_OK && !sink.overflow && reply.status > 0) {
    reply.result = HttpResult::HttpError;
    reply.error = "HTTP status " + std::to_string(reply.status);
    return reply;
  }
  reply.body.clear();
  // Gives back a buffer that may have grown close to maxBytes.
  reply.body.shrink_to_fit();
  if (sink.overflow) {
    reply.result = HttpResult::TooLarge;
    reply.error = "reply larger than " + std::to_string(maxBytes) + " bytes";
  } else if (code == CURLE_ABORTED_BY_CALLBACK) {
    reply.result = HttpResult::Failed;
    reply.error = "cancelled";
  } else if (code == CURLE_OK) {
    reply.result = HttpResult::HttpError;
    reply.error = "HTTP status " + std::to_string(reply.status);
  } else if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
             code == CURLE_COULDNT_RESOLVE_PROXY ||
             (code == CURLE_OPERATION_TIMEDOUT && reply.status == 0 && errorText[0] &&
              std::string(errorText).find("onnect") != std::string::npos)) {
    reply.result = HttpResult::NoConnection;
    reply.error = errorText[0] ? errorText : curl_easy_strerror(code);
  } else {
    reply.result = HttpResult::Failed;
    reply.error = errorText[0] ? errorText : curl_easy_strerror(code);
  }
  return reply;
}

}  // namespace

void setHttpCancelFlag(const std::atomic<bool>* flag) { cancelFlag = flag; }

HttpReply httpGet(const std::string& url, size_t maxBytes) {
  return request(url, maxBytes, nullptr, nullptr, kHttpRequestTimeoutMs);
}

HttpReply httpPost(const std::string& url, std::span<const uint8_t> body, const char* contentType, size_t maxBytes,
                   long timeoutMs) {
  return request(url, maxBytes, &body, contentType, timeoutMs);
}

// A line matches only when its first colon sits exactly at name's length and the bytes before it
// match ignoring case, so "Content-Type" does not match "Content-Type-X: a". Leading blanks of the
// value are skipped and the first matching line wins, e.g. "location:  /x" gives "/x" for
// "Location".
std::string HttpReply::header(std::string_view name) const {
  for (const std::string& line : headers) {
    const size_t colon = line.find(':');
    if (colon != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < colon && same; ++i)
      same = std::tolower(static_cast<unsigned char>(line[i])) == std::tolower(static_cast<unsigned char>(name[i]));
    if (!same) continue;
    const size_t start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
  }
  return {};
}

bool startDetached(const std::string& program, const std::string& workingDir) {
  // An intermediate child spawns the program and exits at once; the program is
  // then adopted by init, so nothing here has to wait for it and no zombie stays.
  pid_t middle = fork();
  if (middle < 0) return false;
  if (middle == 0) {
    // A failing chdir ends the intermediate child with 127, which the parent sees as false.
    if (!workingDir.empty() && chdir(workingDir.c_str()) != 0) _exit(127);
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // posix_spawn searches no PATH, so program is a path taken from the new working directory;
    // argv holds only the program name.
    int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    // _exit skips this forked copy's atexit handlers and stdio flushing, such as the SDL_Quit that
    // platform.cpp registers.
    _exit(rc == 0 ? 0 : 127);
  }
  int status = 0;
  // Retried on EINTR so a signal does not make a started program look failed.
  while (waitpid(middle, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // True means only that posix_spawn succeeded; the program's own exit is never seen here.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform

/*
 * Builds the web host's request URLs (list, submit, replay upload, verify), with the name
 * percent-encoded and a digest of name and score appended, and runs each request through
 * platform::httpGet or httpPost. Replies are mapped onto the table, SendResult, ReplayUpload or
 * VerifyState, and failures become log warnings. A replay upload's answer yields a job number, and
 * askVerdict then polls the verify path with that job until the caller stops.
 */
#include "online/highscore.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "common/log.h"
#include "common/score_digest.h"
#include "platform/http.h"
#include "protocol/web_host.h"

namespace online {
namespace {

// Leading blanks skipped, then decimal digits up to the first other character;
// values past the int32 range are held at its maximum.
int32_t readScore(std::string_view text) {
  // Example: " 42x" skips the blank and reads 4 and 2, stopping at 'x' to give 42; text with no
  // digits gives 0.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                             text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
    ++i;
  // Held in 64 bits and checked after every digit, so the largest value ever formed is
  // INT32_MAX*10+9, which cannot overflow. "3000000000" returns INT32_MAX at its tenth digit.
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(value);
}

void logFailure(common::Log& log, const platform::HttpReply& reply) {
  if (reply.result == platform::HttpResult::NoConnection)
    log.logWarning("Unable to connect to internet");
  else
    log.logWarning("Request refused: %s", reply.error.c_str());
}

}  // namespace

// A small state machine that reads name characters until '|' and score characters until '#'.
// Example: "Ann|120#Bob|7#" fills entries 0 and 1. A '#' inside a name is kept as a name
// character. A last record without '#' is never written.
void parseTopTen(std::string_view reply, HighscoreTable& table) {
  // Leaves 31 characters for the name, so the 32-byte field always keeps a zero terminator.
  constexpr size_t kNameMax = sizeof(HighscoreEntry::name) - 1;
  std::string name;
  std::string score;
  bool inScore = false;
  size_t next = 0;
  for (char c : reply) {
    // Stops once all ten entries are written, so any later records are ignored.
    if (next >= table.entries.size()) break;
    if (!inScore) {
      if (c == '|')
        inScore = true;
      else if (name.size() < kNameMax)
        name.push_back(c);
    } else if (c == '#') {
      HighscoreEntry& entry = table.entries[next++];
      // Clearing the entry first supplies the terminator, because copy() below does not write one,
      // and it erases a longer old name.
      entry = HighscoreEntry{};
      name.copy(entry.name, kNameMax);
      entry.score = readScore(score);
      name.clear();
      score.clear();
      inScore = false;
    } else if (score.size() < kScoreTextMax) {
      score.push_back(c);
    }
  }
}

std::string escapeUrlComponent(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Iterating over unsigned char keeps bytes of 128 and above as positive indexes for kHex.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High nibble, then low nibble. For example, a space (0x20) becomes "%20".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string listRequestUrl(std::string_view webHost) {
  return std::string(webHost) + kListPath;
}

std::string submitRequestUrl(std::string_view webHost, std::string_view name, int32_t score) {
  // The digest is computed from the raw name, while only the query text is escaped.
  return std::string(webHost) + "/highscore.php?action=put&name=" + escapeUrlComponent(name) +
         "&score=" + std::to_string(score) + "&hash=" + common::highscoreDigest(name, score);
}

std::string replayUploadUrl(std::string_view webHost, std::string_view name, int32_t score) {
  return std::string(webHost) + protocol::kReplayUploadPath + "?name=" + escapeUrlComponent(name) +
         "&score=" + std::to_string(score) + "&hash=" + common::highscoreDigest(name, score);
}

long replayUploadTimeoutMs(std::size_t bytes) {
  constexpr long kBodyDeadlineMs = 30000, kAnswerMs = 20000;
  constexpr std::size_t kSlowestRate = 64 * 1024;  // bytes per second
  // Integer division gives 0 for bundles under 64 KiB. A 1 MiB bundle gives 16 * 1000 = 16000 ms,
  // which is added to the request timeout.
  const long sending = platform::kHttpRequestTimeoutMs + long(std::min<std::size_t>(bytes / kSlowestRate * 1000, kBodyDeadlineMs));
  // Sending is capped at 30000 ms and 20000 ms is always added, so the result never exceeds 50000
  // ms.
  return std::min(sending, kBodyDeadlineMs) + kAnswerMs;
}

ReplayUpload uploadReplaysForVerdict(const std::vector<uint8_t>& bundle, int32_t score, std::string_view name,
                                     const std::string& webHost, common::Log& log) {
  // An empty bundle makes no request and reports sent with job 0.
  if (bundle.empty()) return {true, 0};
  const platform::HttpReply reply = platform::httpPost(replayUploadUrl(webHost, name, score), bundle,
                                                       "application/octet-stream", 4096,
                                                       replayUploadTimeoutMs(bundle.size()));
  if (reply.result != platform::HttpResult::Ok) {
    log.logWarning("Replays not sent: %s", reply.error.empty() ? "no answer" : reply.error.c_str());
    // A failure returns sent false and job 0.
    return {};
  }
  const std::string_view body(reinterpret_cast<const char*>(reply.body.data()), reply.body.size());
  return {true, uploadJob(body, reply.header("Location"))};
}

bool uploadReplays(const std::vector<uint8_t>& bundle, int32_t score, std::string_view name,
                   const std::string& webHost, common::Log& log) {
  return uploadReplaysForVerdict(bundle, score, name, webHost, log).sent;
}

namespace {

// A positive decimal number making up all of text; 0 otherwise.
int64_t positiveNumber(std::string_view text) {
  // More than 18 digits is refused, which keeps the value below the int64 limit. "0" also returns
  // 0 and so names no job.
  if (text.empty() || text.size() > 18) return 0;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string_view withoutLineEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

int64_t uploadJob(std::string_view body, std::string_view location) {
  body = withoutLineEnd(body);
  if (body.starts_with("job ")) {
    // "job 0" or "job x" falls through to the Location header. Example: "job 17\r\n" gives 17.
    if (const int64_t job = positiveNumber(body.substr(4))) return job;
  }
  const std::string prefix = std::string(kVerifyPath) + "?job=";
  // The Location must begin with "/verify.php?job=" exactly, so an absolute URL does not match.
  if (location.starts_with(prefix)) return positiveNumber(location.substr(prefix.size()));
  return 0;
}

std::string verifyRequestUrl(std::string_view webHost, int64_t job) {
  return std::string(webHost) + kVerifyPath + "?job=" + std::to_string(job);
}

VerifyAnswer parseVerifyReply(std::string_view reply) {
  reply = withoutLineEnd(reply);
  // Only exact lowercase words match once line ends are removed; anything else falls to Unknown.
  if (reply == "pending") return {VerifyState::Pending, {}};
  if (reply == "listed") return {VerifyState::Listed, {}};
  if (reply.starts_with("dropped")) {
    // Takes everything after "dropped". Example: "dropped: bad seed\n" gives the reason "bad
    // seed".
    std::string_view reason = reply.substr(7);
    if (reason.starts_with(":")) reason.remove_prefix(1);
    while (!reason.empty() && reason.front() == ' ') reason.remove_prefix(1);
    // Shown on one line of the menus: printable characters only, and a line's room.
    std::string shown;
    // The text is cut to 60 bytes first; then any byte outside space through '~' becomes '?'.
    for (char c : reason.substr(0, kVerdictReasonMax)) shown.push_back(c >= ' ' && c <= '~' ? c : '?');
    return {VerifyState::Dropped, shown};
  }
  return {VerifyState::Unknown, {}};
}

VerifyAnswer askVerdict(const std::string& webHost, int64_t job, common::Log& log) {
  const platform::HttpReply reply = platform::httpGet(verifyRequestUrl(webHost, job), 1024);
  if (reply.result == platform::HttpResult::Ok)
    return parseVerifyReply(std::string_view(reinterpret_cast<const char*>(reply.body.data()), reply.body.size()));
  // The host answered, but not about this job: asking again would not help.
  if (reply.result == platform::HttpResult::HttpError && reply.status >= 400 && reply.status < 500) {
    log.logWarning("The verification of job %lld is unknown to the host: %s", static_cast<long long>(job),
                   reply.error.c_str());
    return {VerifyState::Unknown, {}};
  }
  return {VerifyState::NoAnswer, {}};
}

bool downloadTopTen(HighscoreTable& table, const std::string& webHost, common::Log& log, bool* hostVerifies) {
  // Without a connection there is only the warning and no section, as when no internet
  // session could be opened at all; the request itself writes nothing to the log.
  platform::HttpReply reply = platform::httpGet(listRequestUrl(webHost), kTopTenReplyCapacity);
  // Returns before beginning the log section, leaving the table and *hostVerifies untouched.
  if (reply.result == platform::HttpResult::NoConnection) {
    log.logWarning("Unable to connect to internet");
    return false;
  }
  log.beginSection("Downloading TOP 10");
  const bool ok = reply.result == platform::HttpResult::Ok;
  if (ok) {
    parseTopTen(std::string_view(reinterpret_cast<const char*>(reply.body.data()), reply.body.size()),
                table);
    // Set only on success, and true only when the header equals the expected value exactly.
    if (hostVerifies) *hostVerifies = reply.header(protocol::kReplayVerifierHeader) == protocol::kReplayVerifierValue;
  } else {
    logFailure(log, reply);
  }
  log.endSection();
  return ok;
}

SendResult sendHighscore(int32_t score, std::string_view nameField, std::string& playerName,
                         const std::string& webHost, common::Log& log) {
  // Makes no request and leaves playerName unchanged.
  if (score == 0) return SendResult::Nothing;
  // playerName is set before the request, so the caller has it even when sending fails.
  playerName = std::string(nameField);
  // The answer's body is not examined; a small limit keeps a chatty host from costing memory.
  platform::HttpReply reply = platform::httpGet(submitRequestUrl(webHost, playerName, score), 4096);
  if (reply.result == platform::HttpResult::NoConnection) {
    log.logWarning("Unable to connect to internet");
    return SendResult::NoConnection;
  }
  log.beginSection("Sending highscore -> %s - %d", playerName.c_str(), score);
  SendResult result = SendResult::Sent;
  if (reply.result == platform::HttpResult::HttpError) {
    log.logWarning("The top ten refused the score: %s", reply.error.c_str());
    result = SendResult::Refused;
  } else if (reply.result != platform::HttpResult::Ok && reply.result != platform::HttpResult::TooLarge) {
    log.logWarning("The score was not sent: %s", reply.error.c_str());
    result = SendResult::NoConnection;
  }
  log.endSection();
  return result;
}

}  // namespace online

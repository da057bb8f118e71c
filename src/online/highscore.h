#pragma once
// The shared top ten on the game's web host: fetching it, submitting a score
// with its digest, and reading the list reply.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace common { class Log; }

namespace online {

struct HighscoreEntry {
  char name[32] = {};  // zero-terminated, at most 31 characters
  int32_t score = 0;
};

struct HighscoreTable {
  std::array<HighscoreEntry, 10> entries{};
};

// How a score submission ended.
enum class SendResult {
  Sent,          // the host took it
  NoConnection,  // no answer (no host, a time-out, a broken transfer): worth trying again
  Refused,       // the host answered no: trying again would not help
  Nothing,       // a score of 0 is never sent
};

// What the game last learnt from its web host, for the screens to say.
struct OnlineStatus {
  bool topTenLoaded = false;  // the last download of the top ten succeeded
  bool hostVerifies = false;  // the host said it checks replays (so it takes uploads)
  bool topTenPending = false;  // a fetch of the top ten is under way
  std::string message;         // what the last Send or Update did, shown on the menus
  uint32_t messageUntilMs = 0;
  SendResult lastSend = SendResult::Nothing;  // of the score being sent now
  std::string scoreNote;  // where the last sent score stands, kept on the highscore screen
};

// The list reply never exceeds this; a longer one is refused as a whole.
inline constexpr size_t kTopTenReplyCapacity = 4984;
// A score text longer than this is cut; the record itself still counts.
inline constexpr size_t kScoreTextMax = 11;

inline constexpr const char* kListPath = "/highscore.php";

// Fills the table from "name|score#" records, entry 0 onwards. Entries that no
// complete record reaches keep their contents; records past the tenth are ignored.
void parseTopTen(std::string_view reply, HighscoreTable& table);

// Percent-encodes everything but letters, digits and "-._~".
std::string escapeUrlComponent(std::string_view text);
std::string listRequestUrl(std::string_view webHost);
std::string submitRequestUrl(std::string_view webHost, std::string_view name, int32_t score);

// Fetches the list and parses it into the table; any failure leaves the table as it was.
// True when the list came; hostVerifies (when given) is set from the reply's header.
bool downloadTopTen(HighscoreTable& table, const std::string& webHost, common::Log& log,
                    bool* hostVerifies = nullptr);

// Where the replays of a submitted score go: the upload path with the name, the score
// and the digest of the submission.
std::string replayUploadUrl(std::string_view webHost, std::string_view name, int32_t score);
// How long an upload of `bytes` may take in all: its body at no less than 64 KiB a second
// after the usual 10 s, within the 30 s the web host allows an upload body, and then 20 s
// for the host to play the replays again and answer.
long replayUploadTimeoutMs(std::size_t bytes);
// Uploads a bundle of replays beside a sent score; a failure is logged as a warning and
// returns false. Nothing happens (true) for an empty bundle.
bool uploadReplays(const std::vector<uint8_t>& bundle, int32_t score, std::string_view name,
                   const std::string& webHost, common::Log& log);

// The same upload, with what the host said about it: a verifying host queues the replays
// as a job whose verdict /verify.php tells (job > 0).
struct ReplayUpload {
  bool sent = false;  // the host took the bundle (any 2xx), or there was nothing to send
  int64_t job = 0;    // the verification job, 0 when the answer named none
};
ReplayUpload uploadReplaysForVerdict(const std::vector<uint8_t>& bundle, int32_t score, std::string_view name,
                                     const std::string& webHost, common::Log& log);
// The job of an upload's answer: the body "job N", or else the Location
// "/verify.php?job=N"; 0 when neither names one.
int64_t uploadJob(std::string_view body, std::string_view location);

inline constexpr const char* kVerifyPath = "/verify.php";
std::string verifyRequestUrl(std::string_view webHost, int64_t job);

// What the host says of a verification job.
enum class VerifyState {
  Pending,   // not decided yet
  Listed,    // proved: the score is in the host's list
  Dropped,   // refused, for the reason given
  Unknown,   // the host knows no such job or answered something else
  NoAnswer,  // no answer this time: worth asking again
};
struct VerifyAnswer {
  VerifyState state = VerifyState::NoAnswer;
  std::string reason;  // a dropped job's reason
};
// A dropped job's reason is kept to this many characters, anything but printable ASCII
// shown as '?'.
inline constexpr size_t kVerdictReasonMax = 60;
// Reads "pending", "listed" or "dropped: REASON" (a trailing line break allowed).
VerifyAnswer parseVerifyReply(std::string_view reply);
VerifyAnswer askVerdict(const std::string& webHost, int64_t job, common::Log& log);

// Submits the score under the name field's text, which also becomes playerName.
// A score of 0 does nothing at all.
SendResult sendHighscore(int32_t score, std::string_view nameField, std::string& playerName,
                         const std::string& webHost, common::Log& log);

}  // namespace online

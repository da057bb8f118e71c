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
  std::string message;        // what the last Send or Update did, shown on the menus
  uint32_t messageUntilMs = 0;
  SendResult lastSend = SendResult::Nothing;  // of the score being sent now
  bool sending = false;                       // between a Send's submission and its upload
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

// Submits the score under the name field's text, which also becomes playerName.
// A score of 0 does nothing at all.
SendResult sendHighscore(int32_t score, std::string_view nameField, std::string& playerName,
                         const std::string& webHost, common::Log& log);

}  // namespace online

#pragma once
// Scores that found no web host, kept in the player's folder with their replays until a
// later contact sends them: one file per score in "unsent/", named so that the folder's
// order is the order they were played in. Each is sent once: its file goes as soon as
// the host has taken the score.
//
// A file: the 8 bytes "KVUNSENT", a u16 version (1), the name (u8 length, at most 31
// bytes), the score (i32), the replay bundle (u32 length, at most the bundle limit, then
// its bytes); little-endian, nothing after it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common { class Log; }

namespace online {

inline constexpr const char* kScoreQueueFolder = "unsent";
inline constexpr const char* kQueuedScoreExtension = ".kvs";
// What one contact reads of the queue at most, oldest first: this many scores and this many
// bytes of their files (two whole games with their largest bundles); the rest waits for
// the next contact.
inline constexpr size_t kMaxScoresPerContact = 8;
inline constexpr uint64_t kMaxQueueBytesPerContact = 2 * ((uint64_t(16) << 20) + 64);

struct QueuedScore {
  std::string name;
  int32_t score = 0;
  std::vector<uint8_t> bundle;  // the replays of the game that made it; may be empty
  std::filesystem::path file;   // where it is kept (set by readScoreQueue)
};

std::vector<uint8_t> encodeQueuedScore(const QueuedScore& queued);
// False with a reason for anything that is not one whole queued score.
bool decodeQueuedScore(std::span<const uint8_t> bytes, QueuedScore& queued, std::string& error);

// Keeps a score in folder (written atomically); false when it could not be written.
bool queueScore(const std::filesystem::path& folder, const QueuedScore& queued);
// The oldest queued scores of folder in the order they were kept, within the bounds of one
// contact (a damaged file's bytes count too). A damaged file is logged and renamed aside
// (".damaged") so that it neither blocks the queue nor is sent.
std::vector<QueuedScore> readScoreQueue(const std::filesystem::path& folder, common::Log& log,
                                        size_t maxScores = kMaxScoresPerContact,
                                        uint64_t maxBytes = kMaxQueueBytesPerContact);

struct QueueSent {
  int sent = 0;        // scores the host took (their files are gone)
  int refused = 0;     // scores the host refused (gone too: they would never be taken)
  bool stopped = false;  // no answer: the rest waits for the next contact
};
// Sends the queue in order, within the bounds of one contact, each file read only when its
// turn comes: each score, then its replays when the host verifies them.
QueueSent sendScoreQueue(const std::filesystem::path& folder, const std::string& webHost, bool hostVerifies,
                         common::Log& log);

}  // namespace online

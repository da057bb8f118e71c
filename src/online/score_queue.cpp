/*
 * Keeps each unsent score as one small binary file, then reads those files back in name order for
 * sending. queueScore writes an encoding atomically under a free name built from the current time
 * and a counter. walkQueue lists and sorts the .kvs files, reads them one at a time within a score
 * count and a byte budget, and renames any that fail to decode to .damaged. readScoreQueue
 * collects the scores it is given. sendScoreQueue sends each one, deletes its file unless there
 * was no connection, and stops at the first such failure.
 */
#include "online/score_queue.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "common/log.h"
#include "common/safe_file.h"
#include "gameplay/replay.h"
#include "online/highscore.h"

namespace online {
namespace {

namespace fs = std::filesystem;

constexpr char kMagic[8] = {'K', 'V', 'U', 'N', 'S', 'E', 'N', 'T'};
constexpr uint16_t kVersion = 1;
// Names are cut to 31 bytes so the length fits one byte and meets the decoder's limit.
constexpr size_t kMaxName = 31;
// Magic, version and name length: the fixed bytes before the name.
constexpr size_t kHeaderBytes = 8 + 2 + 1;

// Lowest byte first; e.g. 0x01020304 is written 04 03 02 01.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The caller must make sure four bytes follow at; nothing is checked here.
uint32_t get32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

std::vector<uint8_t> encodeQueuedScore(const QueuedScore& q) {
  std::vector<uint8_t> out(kMagic, kMagic + 8);
  out.push_back(kVersion & 0xFF);
  out.push_back(kVersion >> 8);
  const std::string name = q.name.substr(0, kMaxName);
  out.push_back(static_cast<uint8_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  // The score's bit pattern is kept, and decode casts it back to int32_t.
  put32(out, static_cast<uint32_t>(q.score));
  put32(out, static_cast<uint32_t>(q.bundle.size()));
  out.insert(out.end(), q.bundle.begin(), q.bundle.end());
  return out;
}

bool decodeQueuedScore(std::span<const uint8_t> b, QueuedScore& q, std::string& error) {
  if (b.size() < kHeaderBytes || !std::equal(kMagic, kMagic + 8, b.begin())) {
    error = "not a kept score";
    return false;
  }
  if ((b[8] | b[9] << 8) != kVersion) {
    error = "a newer kind of kept score";
    return false;
  }
  const size_t nameLength = b[10];
  // Needs the name plus 8 bytes of score and bundle length; e.g. a 5-byte name needs at least 11 +
  // 5 + 8 = 24 bytes.
  if (nameLength > kMaxName || b.size() < kHeaderBytes + nameLength + 8) {
    error = "cut short";
    return false;
  }
  size_t at = kHeaderBytes;
  std::string name(reinterpret_cast<const char*>(b.data() + at), nameLength);
  at += nameLength;
  const int32_t score = static_cast<int32_t>(get32(b, at));
  const uint32_t bundleLength = get32(b, at + 4);
  at += 8;
  // The bundle must fill the rest exactly, so extra bytes after it are refused as well as missing
  // ones.
  if (bundleLength > gameplay::kMaxBundleBytes || b.size() - at != bundleLength) {
    error = "its replays are cut short or too long";
    return false;
  }
  // Names that are empty and scores of zero or below are refused even when the file is well
  // formed.
  if (name.empty() || score <= 0) {
    error = "no name or no score";
    return false;
  }
  // q is written only after every check passes, so a failed decode leaves it as it was.
  q.name = std::move(name);
  q.score = score;
  q.bundle.assign(b.begin() + static_cast<std::ptrdiff_t>(at), b.end());
  return true;
}

bool queueScore(const fs::path& folder, const QueuedScore& queued) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The time and a counter, zero-padded: the folder's name order is the order of play.
  char stamp[32];
  // Seconds written as 12 digits with zeros in front, so names sort by time as text; e.g. 42
  // becomes 000000000042.
  std::snprintf(stamp, sizeof stamp, "%012lld", static_cast<long long>(std::time(nullptr)));
  // Up to 1000 scores a second get distinct names, and the first free counter keeps them in order
  // within that second.
  for (int n = 0; n < 1000; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "score-%s-%03d%s", stamp, n, kQueuedScoreExtension);
    const fs::path path = folder / name;
    // exists() gives false when it cannot check, and the name is then used.
    if (fs::exists(path, ec)) continue;
    return common::writeFileAtomically(path, encodeQueuedScore(queued));
  }
  return false;
}

namespace {

// The queue's files, oldest first (their names sort in the order of play).
std::vector<fs::path> queuedFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (it->path().extension() == kQueuedScoreExtension && it->is_regular_file(typeEc)) files.push_back(it->path());
  }
  // All paths share one folder, so sorting paths sorts by name, which queueScore makes the order
  // of play.
  std::sort(files.begin(), files.end());
  return files;
}

// Reads the queue's files in order, each when its turn comes, and hands each whole score to
// take until take says stop or a bound is reached.
template <class Take>
void walkQueue(const fs::path& folder, common::Log& log, size_t maxScores, uint64_t maxBytes, Take take) {
  size_t scores = 0;
  uint64_t bytesRead = 0;
  for (const fs::path& file : queuedFiles(folder)) {
    // Damaged files are not counted, so up to maxScores whole scores are handed on.
    if (scores >= maxScores) return;
    constexpr uint64_t kMaxFileBytes = gameplay::kMaxBundleBytes + 64;
    std::error_code sizeEc;
    // Sizes are capped at one byte over the largest readable file, and a size that cannot be read
    // counts as zero; the walk stops before the first file that would pass the budget, leaving it
    // for the next contact.
    const uint64_t size = std::min<uint64_t>(fs::file_size(file, sizeEc), kMaxFileBytes + 1);
    if (!sizeEc && bytesRead + size > maxBytes) return;
    bytesRead += sizeEc ? 0 : size;
    QueuedScore q;
    // The reason given when readWholeFile returns nothing; a failed decode replaces it.
    std::string error = "cannot be read";
    const auto bytes = common::readWholeFile(file, kMaxFileBytes);
    if (bytes && decodeQueuedScore(*bytes, q, error)) {
      q.file = file;
      ++scores;
      // When take returns false, this file and every later one stay in the folder.
      if (!take(q)) return;
      continue;
    }
    log.logWarning("Unsent score %s is damaged (%s): set aside", file.string().c_str(), error.c_str());
    std::error_code renameEc;
    // The new extension keeps it out of later walks; if the rename fails, it is met and logged
    // again next time.
    fs::rename(file, fs::path(file).replace_extension(".damaged"), renameEc);
  }
}

}  // namespace

std::vector<QueuedScore> readScoreQueue(const fs::path& folder, common::Log& log, size_t maxScores,
                                        uint64_t maxBytes) {
  std::vector<QueuedScore> out;
  walkQueue(folder, log, maxScores, maxBytes, [&](QueuedScore& q) {
    out.push_back(std::move(q));
    return true;
  });
  return out;
}

QueueSent sendScoreQueue(const fs::path& folder, const std::string& webHost, bool hostVerifies, common::Log& log) {
  QueueSent done;
  walkQueue(folder, log, kMaxScoresPerContact, kMaxQueueBytesPerContact, [&](QueuedScore& q) {
    std::string name = q.name;
    const SendResult result = sendHighscore(q.score, q.name, name, webHost, log);
    // With no connection, this file is left untouched, so it comes first at the next contact.
    if (result == SendResult::NoConnection) {
      done.stopped = true;
      return false;
    }
    // Taken or refused, it is never sent again.
    std::error_code ec;
    fs::remove(q.file, ec);
    if (result == SendResult::Refused) {
      ++done.refused;
      return true;
    }
    ++done.sent;
    // Replays go after the file is removed, so a failed upload never resends the score.
    if (hostVerifies) uploadReplays(q.bundle, q.score, q.name, webHost, log);
    return true;
  });
  return done;
}

}  // namespace online

#pragma once
// The player's own records: per-level bests and which first levels have shown their
// pointers, kept as the text file "records.txt" in the player's folder.
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "common/log.h"

namespace shell {

inline constexpr const char* kRecordsFile = "records.txt";
inline constexpr size_t kMaxRecordsBytes = 1u << 20;
inline constexpr size_t kMaxRecordedLevels = 10000;  // per kind; a longer file is damaged

struct LevelBest {
  bool won = false;
  int32_t bestScore = 0;
  int32_t fewestClicks = -1;  // -1 none
  uint32_t shortestMs = 0;    // 0 none
  bool operator==(const LevelBest&) const = default;
};

struct PlayerRecords {
  std::map<int32_t, LevelBest> campaign;    // by campaign level number (1-based)
  std::map<std::string, LevelBest> custom;  // by map file name
  std::set<int32_t> tutorialDone;           // campaign levels whose pointers were shown
  bool tutorialOff = false;                 // the player turned the pointers off
  bool operator==(const PlayerRecords&) const = default;
};

// The file's text: a header line, then one line per record.
std::string encodePlayerRecords(const PlayerRecords& records);
// Nothing when the text is not a whole records file (error says why).
bool decodePlayerRecords(std::string_view text, PlayerRecords& records, std::string& error);

// A missing or damaged file gives fresh records and one clear log line; never throws.
PlayerRecords loadPlayerRecords(const std::filesystem::path& file, common::Log* log);
// Written atomically; false when the write failed (the old file stays).
bool savePlayerRecords(const std::filesystem::path& file, const PlayerRecords& records);

// A finished run: won/score/clicks/time folded into the bests; returns true when a best
// improved. Clicks and time count only for won runs: a lost run's are no achievement.
bool noteRun(LevelBest& best, bool won, int32_t score, int32_t clicks, uint32_t ms);

}  // namespace shell

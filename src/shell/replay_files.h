#pragma once
// The replays folder: names that never take another run's file, atomic writes, and
// the newest runs kept. Free of the game's state, so tools and tests write as it does.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "gameplay/replay.h"

namespace shell {

// At most this many replays are kept in the folder; the oldest go first.
inline constexpr size_t kKeptReplays = 200;

// The file name of a run: the level (its number, or the custom map's name), the local
// date and time, and a counter when that name is taken.
std::string replayFileName(const gameplay::Replay& replay, const std::tm& when, int counter);
// Writes the replay into folder under a name no other run has; the path, or empty.
std::filesystem::path writeReplay(const std::filesystem::path& folder, const gameplay::Replay& replay,
                                  const std::vector<uint8_t>& bytes, std::time_t when);
// Removes the oldest replays of folder beyond keep (by modification time, then name).
void pruneReplays(const std::filesystem::path& folder, size_t keep);

}  // namespace shell

#pragma once
// Checking a campaign game by its replays: each level run is played again with the
// core's own step on the host's campaign maps, and the runs must make one game from
// score 0 to the submitted score.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace server {

// What one request may make the host play: frames over all its replays.
inline constexpr size_t kMaxCheckedFrames = size_t(1) << 22;

struct GameVerdict {
  bool ok = false;
  std::string reason;  // why the game was refused
};

// True when the bundle's replays are one campaign game that ends at score:
// - the first starts at score 0; each one after a won level plays the next level, each
//   one after a lost or left level the same level again; each starts at the score the
//   game had then (after a left level, Back restores the smaller of the score at its
//   start and at its end); the difficulty never changes;
// - every replay is a campaign level whose map file is the archive's entry byte for byte,
//   and playing it through the step reproduces its recorded run exactly;
// - after a left level the same level follows at the smaller score (the name entry's
//   Back) or at the score that level started with (a restart);
// - the game may end after any run (left, or on the results panel after a win or a
//   loss); its last score is the submitted one.
GameVerdict checkCampaignGame(std::span<const uint8_t> bundle, const std::filesystem::path& archive, int32_t score);

}  // namespace server

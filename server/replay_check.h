#pragma once
// Checking a campaign game by its replays: each level run is played again with the
// core's own step on the host's campaign maps, and the runs must make one game from
// score 0 to the submitted score.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "levelfiles/map_meta.h"

namespace server {

// What one request may make the host do over all its replays: the frames it plays
// (16 hours of play), the clicks it applies (one turns every arrow of the grid at most;
// a whole campaign game takes a few thousand) and the bytes it inflates.
inline constexpr size_t kMaxCheckedFrames = size_t(1) << 22;
inline constexpr size_t kMaxCheckedClicks = size_t(1) << 16;
inline constexpr size_t kMaxCheckedBodyBytes = size_t(64) << 20;

// Work a check may still do; a check takes from it what it did, refused or not.
struct CheckBudget {
  size_t frames = kMaxCheckedFrames;
  size_t clicks = kMaxCheckedClicks;
  size_t bodyBytes = kMaxCheckedBodyBytes;
};

// A won level of the game, with what its records are measured by.
struct WonLevel {
  int level = 0;
  int64_t levelScore = 0;  // the score the level added
  int64_t clicks = 0;
  int64_t timeMs = 0;  // the game's clock from the level's start to its last frame
  std::span<const uint8_t> file;  // the run's replay file, inside the bundle
};

struct GameVerdict {
  bool ok = false;
  std::string reason;  // why the game was refused
  bool overBudget = false;  // refused because it asked for more work than the budget left
  size_t frames = 0;   // frames played to decide
  size_t replays = 0;  // replays the bundle holds
  size_t inflated = 0;  // bytes inflated to decide
  std::vector<WonLevel> won;  // when ok: the game's won levels, in order
};

// What deciding a game cost, counted in frames against its address's frames per minute:
// the frames played, and beside them each job and each replay (decoded, its map read and
// its world set up: a bundle of hundreds of one-frame runs costs seconds, not frames) and
// the bytes inflated.
inline constexpr int64_t kWorkPerJob = 4096;
inline constexpr int64_t kWorkPerReplay = 4096;
inline constexpr int64_t kInflatedBytesPerWork = 64;
int64_t checkWork(const GameVerdict& verdict);

// A map upload (the publishing envelope) checked as the host lists it.
struct MapVerdict {
  bool ok = false;
  // Every reason it was refused, one a line (the map's problems come all together).
  std::string reason;
  bool overBudget = false;
  size_t frames = 0;    // frames played to decide
  size_t inflated = 0;  // bytes inflated to decide
  // When ok: what the maps row keeps.
  std::string digest;
  levelfiles::MapMeta meta;
  std::vector<uint8_t> map, proof;
};
int64_t checkWork(const MapVerdict& verdict);

// Decodes the envelope and makes editor::checkPublication's whole check within what is
// left of the budget, and takes from it what the proof's check did.
MapVerdict checkMapUpload(std::span<const uint8_t> bytes, CheckBudget& budget);

// A player's run on a published map, a candidate for the map's records.
struct MapRunVerdict {
  bool ok = false;
  std::string reason;
  bool overBudget = false;
  size_t frames = 0;
  size_t inflated = 0;
  int64_t levelScore = 0;  // the score the run added
  int64_t clicks = 0;
  int64_t timeMs = 0;  // gameplay::runTimeMs
};
int64_t checkWork(const MapRunVerdict& verdict);

// True when the replay decodes within the budget, was played on mapBytes byte for byte
// (the map as published), at hard, reproduces its recorded run and wins.
MapRunVerdict checkMapRun(std::span<const uint8_t> replay, std::span<const uint8_t> mapBytes, CheckBudget& budget);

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
// A replay that would take the budget past its end refuses the game before it is played.
GameVerdict checkCampaignGame(std::span<const uint8_t> bundle, const std::filesystem::path& archive, int32_t score,
                              CheckBudget& budget);
GameVerdict checkCampaignGame(std::span<const uint8_t> bundle, const std::filesystem::path& archive, int32_t score);

}  // namespace server

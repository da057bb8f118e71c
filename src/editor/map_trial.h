#pragma once
// Trial runs: the built-in player plays a map headless at one difficulty, frame by
// frame as korvana-sim runs a map (start clock 10000 ms, 70 frames per second, the
// level start's seed), and the result says whether it won and which clicks it made.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor_grid.h"
#include "levelfiles/map_format.h"

namespace editor {

inline constexpr uint32_t kTrialStartMs = 10000;
inline constexpr int kTrialFps = 70;
// A level that has not ended by then counts as not won.
inline constexpr int kTrialMaxFrames = 100000;
// Nor does one in which nobody left the jail, escaped or died for this long: a convict
// walks a cell in 30 frames, so that is a walk of more than 600 cells, more than a way
// across the grid can be; the convicts walk in circles or stand.
inline constexpr int kTrialIdleFrames = 20000;
// The dying convict model the game ships has 20 frames; its fading decides the frame in
// which a level with deaths ends.
inline constexpr int kTrialDyingFrames = 20;

// Undecided: the time given ran out before the run ended.
enum class TrialOutcome { Won, Lost, Unfinished, Cancelled, Undecided };

struct TrialResult {
  int difficulty = 0;  // 1 easy, 2 normal, 3 hard
  TrialOutcome outcome = TrialOutcome::Unfinished;
  int frame = 0;  // the frame in which the level ended, or the frames run
  int lastEventFrame = -1;  // the last frame in which a convict left the jail, escaped or died
  int escaped = 0, target = 0;
  // The arrow turns the player made, one "<frame> <x> <y> left|right" line each: the
  // clicks file korvana-sim --clicks replays.
  std::string clicks;
  int clickCount = 0;  // the lines of `clicks`
  // How the same difficulty ends when nobody clicks at all (a level that plays itself
  // is won so); nothing when that run was not made.
  std::optional<TrialOutcome> withoutClicks;
  // The run as a replay file the game's viewer plays (korvana --replay), when the
  // control asked for one.
  std::vector<uint8_t> replay;
};

struct TrialControl {
  // Checked before every frame and while the player plans one, so a cancel takes effect
  // within milliseconds however costly the map is to plan.
  const std::atomic<bool>* cancel = nullptr;
  // The run ends Undecided when it has not ended by then (none: no limit).
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Convicts let out so far and in all; called every few hundred frames.
  std::function<void(int released, int total)> progress;
  // false: nobody clicks, the level goes as its arrows stand.
  bool playerClicks = true;
  // When not empty, the run is recorded into TrialResult::replay, this being the map
  // file it names as played (the file the editor would save for the map).
  std::vector<uint8_t> replayMapFile;
  std::string replayName;  // the name the viewer shows
};

// The map as the game holds it after loading the file the editor would save.
levelfiles::MapData mapAsLoaded(const EditorGrid& grid, const MapSettings& settings);

// Plays `loaded` (a map as the game loaded it) at `difficulty`.
TrialResult tryMap(const levelfiles::MapData& loaded, int difficulty, const TrialControl& control = {});

const char* difficultyName(int difficulty);
// A frame of a trial run as the time since the level start, "m:ss".
std::string trialTime(int frame);
// "won in 1:12 with 7 clicks", "lost: 2 of 5 escaped at 0:48", "not ended: nothing
// happens after 4:45" (or "not ended by 23:48" at the frame limit), "cancelled", "undecided: no
// answer by 1:12 within the time given"; the
// count of the lost verdict is the escapes the difficulty needs.
std::string describeTrial(const TrialResult& result);
// "with no clicks: won", "... lost", "... not ended"; empty when that run was not made.
std::string describeWithoutClicks(const TrialResult& result);

}  // namespace editor

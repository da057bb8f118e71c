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
#include "gameplay/replay.h"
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

// Why a run was not won: the first convict that made the goal unreachable.
enum class TrialCauseKind {
  None,
  Shot,   // it walked into a car of another colour (the run is lost)
  Loop,   // it walks round the same way for ever (the run does not end)
  Stuck,  // it stands on one cell for ever (the run does not end)
  InJail, // it walks round inside the jail block for ever (the run does not end)
};

struct TrialCause {
  TrialCauseKind kind = TrialCauseKind::None;
  int convict = 0;     // 1 for the first convict let out of the jail
  int colour = 0;      // its colour, 0 blue .. 4 yellow
  int carColour = 0;   // Shot: the car's colour
  int x = -1, y = -1;  // the car (Shot), a cell of the loop (Loop), where it stands (Stuck), the gate
  int frame = 0;       // when it was shot, began the loop, or stopped
};

struct TrialResult {
  int difficulty = 0;  // 1 easy, 2 normal, 3 hard
  TrialOutcome outcome = TrialOutcome::Unfinished;
  int frame = 0;  // the frame in which the level ended, or the frames run
  int lastEventFrame = -1;  // the last frame in which a convict left the jail, escaped or died
  int escaped = 0, target = 0;
  // Lost or not ended: which convict made the goal unreachable, and where.
  TrialCause cause;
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
  // When set (and playerClicks), these clicks are made instead of the built-in player's,
  // each in its frame counted from the level start (those of one frame in their order):
  // the designer's own run, as a clicks file holds it.
  std::optional<std::vector<gameplay::ReplayClick>> givenClicks;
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
// The share of the convicts that must escape at a difficulty, in percent (60, 80, 100).
int difficultyShare(int difficulty);
// "easy (60% must escape)".
std::string difficultyLabel(int difficulty);
// "blue", "black", "green", "red", "yellow".
const char* colourName(int colour);
// "the 2nd convict, yellow, was shot at the red car at (12, 6)", "the 3rd convict,
// red, walks in a loop through (5, 6)", "the 1st convict, blue, is stuck at (4, 4)",
// "the 1st convict, blue, is stuck in the jail";
// empty for no cause.
std::string describeCause(const TrialCause& cause);
// A frame of a trial run as the time since the level start, "m:ss".
std::string trialTime(int frame);
// "won in 1:12 with 7 clicks", "lost at 0:10: the 2nd convict, yellow, was shot at
// the red car at (12, 6)", "not ended: the 3rd convict, red, walks in a loop through
// (5, 6) from 0:24" or "... is stuck at (4, 4) from 0:12", "cancelled", "undecided: no
// answer by 1:12 within the time given". Without a known cause: "lost: 2 of 5 escaped
// at 0:48", "not ended: nothing happens after 4:45" ("not ended by 23:48" at the frame
// limit).
std::string describeTrial(const TrialResult& result);
// "with no clicks: won, so the level needs no thought", "... lost", "... not ended";
// empty when that run was not made.
std::string describeWithoutClicks(const TrialResult& result);

}  // namespace editor

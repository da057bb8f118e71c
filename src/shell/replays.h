#pragma once
// Replays in the game: every level run is recorded beside the step and written to the
// replays folder when it ends; the runs of the campaign game in play are kept for the top
// ten; and a replay file can be watched through the playing frame.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <optional>

#include "gameplay/replay.h"
#include "gameplay/step.h"
#include "gameplay/world.h"
#include "shell/play_clock.h"
#include "shell/play_overlays.h"
#include "shell/replay_files.h"

namespace shell {

struct Game;

// Where Escape leaves the replay viewer for: the program's end (`korvana --replay`), the
// Replays screen, or the results panel of the run just played.
enum class WatchReturn { Quit, ReplaysScreen, ResultsPanel };

// How long, in playback time, a watched level's card shows before its first frame: the
// recording holds no card time (the game clock stands still while the card shows).
inline constexpr uint32_t kWatchedCardMs = 3000;

// A replay being watched: the recorded clock and clicks stand in for the real ones.
struct ReplayWatch {
  bool active = false;
  WatchReturn back = WatchReturn::Quit;
  gameplay::Replay replay;
  size_t frame = 0;      // the next recorded frame to step
  size_t nextClick = 0;
  bool framePaused = false;  // the frame handed to the drawn step is a paused turn
  bool paced = false;    // lastRealMs is set
  uint32_t lastRealMs = 0;
  // The viewer: where the playback stands (playback ms since the first frame), paused,
  // the speed factor, one frame asked for while paused, what its title line names.
  uint64_t playMs = 0;
  uint64_t dueMs = 0;         // when frame is due on that playback time (each recorded step paced)
  uint64_t pacedLengthMs = 0; // the last frame's due time
  bool paused = false;
  int speed = 1;
  int stepsAsked = 0;  // '.' presses not yet stepped
  std::string title;
  // The level card before the first frame, as the player saw it (playback ms it has shown,
  // done once it has gone), and the results panel the run ended on (won or lost).
  uint64_t cardMs = 0;
  bool cardDone = false;
  bool endedOnPanel = false;
  LevelResults ending;
  // What the game had before the viewer took the world over (menus or results panel).
  std::optional<gameplay::World> savedWorld;
  PlayClock savedClock;
  int32_t savedScreen = 0;
  LevelRun savedRun;
};

struct ReplayState {
  // Where finished runs are written: "replays" in the player's folder (the working folder).
  std::filesystem::path folder = "replays";
  gameplay::ReplayRecorder recorder;
  std::filesystem::path lastWritten;  // the file of the run kept last (empty: not written)
  // The replay files of the campaign game in play, from its start at score 0.
  std::vector<std::vector<uint8_t>> campaignRun;
  size_t campaignRunBytes = 0;
  bool campaignRunWhole = true;  // no run of it was lost
  ReplayWatch watch;
};

// Loads the map the level flow asks for; a level that starts begins a recorded run (and
// ends an open one as left).
void loadLevel(Game& game, const gameplay::LevelRequest& request, uint32_t nowMs, gameplay::Events& events);
// After every step of play: the step's input and result go to the open run, which is
// kept when the step ended the level.
void recordStep(Game& game, const gameplay::FrameInput& input, const gameplay::FrameResult& result);
// The player left the level (ESC, the window closed): the open run is kept as left.
void endRecordedRun(Game& game);
// Campaign Play: a new campaign game begins at score 0, and with it a new run to upload.
void startCampaignRun(Game& game);
// The bundle of the campaign game's replays to upload beside its score; empty when
// there is nothing whole to send.
std::vector<uint8_t> campaignRunBundle(const Game& game);

// Watching: reads the file (false with a reason), puts its level into play with recording
// off; the pass of the playing state then steps the recorded frames at their own pace.
// When a watched replay's frame is due, in playback ms from the first frame: the recorded
// steps up to it, each at most a second (see pacedStepMs).
uint64_t pacedOffsetMs(const gameplay::Replay& replay, size_t frame);
bool loadReplayToWatch(Game& game, const std::string& path, std::string& error);
void startWatching(Game& game);
bool watching(const Game& game);
// The playing state's pass while watching.
void watchingFrame(Game& game);
// True when the watched replay has run out: the world is drawn as it ended, not stepped.
bool watchedReplayOver(const Game& game);
// The watched level's card shows: at its start, before the first frame is stepped.
bool watchedCardShowing(const Game& game);
// The recording has run out: the world shows the level that was played, with the results
// panel the run ended on or a banner saying how it ended.
void showWatchedEnding(Game& game);
// The clock of the last recorded frame stepped (the level start before the first).
uint32_t watchedClock(const Game& game);

}  // namespace shell

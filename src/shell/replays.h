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

#include "gameplay/replay.h"
#include "gameplay/step.h"
#include "shell/replay_files.h"

namespace shell {

struct Game;

// Where Escape leaves a watched replay for.
enum class WatchReturn { Quit, ReplaysScreen, ResultsPanel };

// A replay being watched: the recorded clock and clicks stand in for the real ones.
struct ReplayWatch {
  bool active = false;
  WatchReturn back = WatchReturn::Quit;
  gameplay::Replay replay;
  size_t frame = 0;      // the next recorded frame to step
  size_t nextClick = 0;
  bool paced = false;    // realStartMs is set
  uint32_t realStartMs = 0;
  uint64_t dueMs = 0;    // when frame is due, from realStartMs (each recorded step paced)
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
bool loadReplayToWatch(Game& game, const std::string& path, std::string& error);
void startWatching(Game& game);
bool watching(const Game& game);
// The playing state's pass while watching.
void watchingFrame(Game& game);
// True when the watched replay has run out: the world is drawn as it ended, not stepped.
bool watchedReplayOver(const Game& game);

}  // namespace shell

#pragma once
// What the game keeps of replays: the run being recorded, the campaign game's runs, a
// replay being watched. Part of shell::Game; no module's header.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gameplay/replay.h"
#include "gameplay/world.h"
#include "shell/overlay_state.h"
#include "shell/play_clock.h"

namespace shell {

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

// A watched replay handed to the player at a frame. From the live game's results panel the
// new run stands in for the run watched and the game goes on from it; from the Replays
// screen or `korvana --replay` it is a run of its own (standAlone): written to the replays
// folder but no part of a campaign game, and its Menu goes back where the viewer came from,
// with what the menus had then (kept here, since watching its replay again uses the
// viewer's own).
struct TakeOverState {
  bool standAlone = false;
  WatchReturn back = WatchReturn::Quit;
  std::optional<gameplay::World> savedWorld;
  PlayClock savedClock;
  int32_t savedScreen = 0;
  LevelRun savedRun;
  // What its Retry (Restart level, R) takes over again: the replay and the frame.
  std::optional<gameplay::Replay> source;
  size_t frame = 0;
};

// A published map's records take runs at hard only (world difficulty 3).
inline constexpr uint8_t kMapRecordsDifficulty = 3;

// The last custom run kept, when it was won: what the results panel's Send run sends for
// the records of its map, if that map is a published one.
struct CustomWin {
  std::vector<uint8_t> replay;  // the run's replay file
  std::string digest;           // SHA-1 (hex) of the map file it was played on
  bool hard = false;            // played at hard, the only difficulty the records take
  bool sent = false;            // Send run has sent it: the panel offers it no more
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
  std::optional<CustomWin> lastCustomWin;  // the custom run kept last, when won
  ReplayWatch watch;
  TakeOverState takeOver;
};

}  // namespace shell

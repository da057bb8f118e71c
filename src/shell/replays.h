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
#include "shell/replay_state.h"
#include "shell/replay_files.h"

namespace shell {

struct Game;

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
bool watching(const Game& game);
// True when the watched replay has run out: the world is drawn as it ended, not stepped.
bool watchedReplayOver(const Game& game);
// The watched level's card shows: at its start, before the first frame is stepped.
bool watchedCardShowing(const Game& game);
// The clock of the last recorded frame stepped (the level start before the first).
uint32_t watchedClock(const Game& game);

}  // namespace shell

#pragma once
// The game's one replay viewer: the watched replay (replays.h) with its bar. P or Space
// pauses, F cycles the speeds, '.' steps one frame while paused, a click on the bar or
// Left/Right seeks (the world is played again from the level start to the chosen frame,
// headless), Enter or "Play from here" hands the level to the player at the frame shown
// (take_over.h), Escape goes back to where the viewer was opened from.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gameplay/replay.h"
#include "shell/replays.h"

namespace shell {

struct Game;

// The speeds F cycles through, the web page's viewer's too.
inline constexpr int kViewerSpeeds[] = {1, 2, 4, 8};
// Left/Right seek by this much of the recording.
inline constexpr uint32_t kSeekStepMs = 5000;

// The bar in the virtual screen.
struct ViewerBar {
  int x0 = 112, x1 = 912;  // the track
  int y0 = 704, y1 = 718;
};
inline constexpr ViewerBar kViewerBar{};

// The next speed after speed (1 after the last, and after anything not on the list).
int nextViewerSpeed(int speed);
// The frame a click at virtual x on the bar seeks to: the share of the track times the
// frame count, rounded; 0..frames.
size_t barFrameAt(int vx, size_t frames);
// The frame Left/Right seek to from frame: the first whose recorded time is at least
// kSeekStepMs earlier or later; 0..frames.
size_t seekStepFrame(const gameplay::Replay& replay, size_t frame, bool forward);
// "m:ss.t" of a millisecond count.
std::string playbackTime(uint64_t ms);

// Opens the viewer on the replay loadReplayToWatch has read: from the menus the game's
// world and clock are kept aside until Escape brings them back.
void openReplayViewer(Game& game, WatchReturn back, const std::string& title);
// The watched replay's level into play, recording off (from loadReplayToWatch's read).
void startWatching(Game& game);
// The recording has run out: the world shows the level that was played, with the results
// panel the run ended on or a banner saying how it ended.
void showWatchedEnding(Game& game);
// Escape while watching.
void leaveReplayViewer(Game& game);
// The viewer's keys; true when the key was the viewer's.
bool viewerKeyDown(Game& game, int key, bool repeat);
// A left-button release while watching: a hit on the bar seeks.
bool viewerClick(Game& game);
// The world played again from the level start through the recorded frames before frame,
// without drawing, sounds or effects; the viewer then stands at frame.
void seekReplay(Game& game, size_t frame);
// A stand-alone run taken over from a replay is retried (Retry, Restart level, R): the run
// so far is kept as left and the replay taken over again at the same frame. false, with
// nothing done, for any other level in play.
bool takeOverAgain(Game& game);
// The level card or results panel of the recorded run shows over the frame.
bool viewerOverlayShown(const Game& game);
// The card or results panel where the run showed them, then the title line and the bar,
// over the drawn frame.
void drawViewerBar(Game& game);

}  // namespace shell

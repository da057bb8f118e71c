#pragma once
// Replays: one level run, from its start to its end, as the inputs its steps received.
// A replay holds the map file it was played on, so it stands alone; playing its frames
// through stepFrame from its starting world gives the same run, frame for frame.
//
// The recorder is fed by whoever calls the step: begin when a level starts, step after
// every stepFrame, end when the player leaves. A paused game records no step but its
// paused turns (frames that only turn arrows), a fast-forwarded one records each of its
// steps, a restart ends one run and begins one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gameplay/headless.h"
#include "gameplay/step.h"
#include "gameplay/world.h"

namespace gameplay {

inline constexpr char kReplayMagic[8] = {'K', 'V', 'R', 'E', 'P', 'L', 'A', 'Y'};
// The newest version this program reads and writes. A run without paused turns is still
// written as version 1, which every older reader plays the same way.
inline constexpr uint16_t kReplayVersion = 2;
inline constexpr uint16_t kOldestReplayVersion = 1;
// The first version that holds paused turns.
inline constexpr uint16_t kPausedTurnsVersion = 2;
inline constexpr const char* kReplayExtension = ".kvr";

// Bounds of what a reader accepts, so that no file makes it allocate or work without end.
inline constexpr size_t kMaxReplayFileBytes = 64u << 20;   // the compressed file
inline constexpr size_t kMaxReplayBodyBytes = 128u << 20;  // inflated
inline constexpr size_t kMaxReplayFrames = size_t(1) << 22;  // 16 hours at 70 frames a second
inline constexpr size_t kMaxReplayClicks = size_t(1) << 20;
inline constexpr size_t kMaxReplayNameBytes = 255;
// A check of the world is stored after every this many frames.
inline constexpr size_t kReplayCheckInterval = 64;

enum class ReplayEnd : uint8_t { Won = 1, Lost = 2, Left = 3 };
const char* replayEndName(ReplayEnd end);

// The level as the run's first step found it.
struct ReplayStart {
  std::vector<uint8_t> mapFile;  // a map file that loads on its own into the level's map
  std::string levelName;         // the banner text
  uint8_t difficulty = 2;
  uint8_t customMode = 0;
  uint16_t campaignLevel = 0;
  int32_t score = 0;
  uint32_t startMs = 0;  // the clock of the level start
  uint32_t rngState = 1;
  uint32_t bannerUntil = 0;
  uint32_t nextReleaseMs = 0;
  uint8_t lastColour = kNoColour;
  int32_t runningFrames = 1;
  int32_t dyingFrames = 1;
};

struct ReplayClick {
  uint32_t frame = 0;
  FrameClick click;
};

struct ReplayResult {
  ReplayEnd end = ReplayEnd::Left;
  int16_t escaped = 0;
  int16_t dead = 0;
  int32_t score = 0;
};

struct Replay {
  ReplayStart start;
  std::vector<uint32_t> clock;      // each frame's nowMs
  std::vector<float> timeScale;     // each frame's timeScale
  std::vector<ReplayClick> clicks;  // in frame order
  std::vector<uint32_t> pausedFrames;  // the frames that are paused turns, ascending
  std::vector<uint32_t> checks;     // worldCheck after frames kReplayCheckInterval, 2 x that, ...
  ReplayResult result;

  size_t frames() const { return clock.size(); }
  bool pausedAt(size_t frame) const;
  // The version the file of this run takes: the oldest that holds it.
  uint16_t version() const { return pausedFrames.empty() ? kOldestReplayVersion : kPausedTurnsVersion; }
};

// The run's time, as every screen gives it: the game clock from the level's start (where
// the card's end lets the clock go on) to the run's last frame.
uint32_t runTimeMs(const Replay& replay);

// The run's first `frames` frames (all when it has fewer) as a run not yet ended: the same
// start, clocks, time scales, clicks, paused turns and checks of those frames, no result.
// The checks stay true: the same frames leave the same world.
Replay replayPrefix(const Replay& replay, size_t frames);

// A digest of the world's whole-number state: generator, counters, score, convicts.
uint32_t worldCheck(const World& world);

class ReplayRecorder {
 public:
  // A level has just started in world; mapFile loads on its own into its map. An open
  // run is dropped (end it first to keep it).
  void begin(const World& world, std::vector<uint8_t> mapFile, uint32_t startMs);
  bool recording() const { return open_; }
  // A step of the run: the input stepFrame received and the world it left. When the step
  // won or lost the level, the run ends with it and comes back.
  std::optional<Replay> step(const FrameInput& input, const FrameResult& result, const World& world);
  // Ends the open run with the world as it stands (the player left); nothing when none is open.
  std::optional<Replay> end(const World& world, ReplayEnd how = ReplayEnd::Left);
  // Opens the recorder on a run so far (replayPrefix of a replay, the world standing where
  // its frames left it): step goes on with the next frame, its checks after every 64th frame
  // of the whole run. false, and nothing open, when the frames, clicks, paused turns and
  // checks of prefix do not fit together as a recorder would have left them.
  bool resume(Replay prefix);

 private:
  Replay replay_;
  bool open_ = false;
};

// The file's bytes: magic, version, then the body as one zlib stream. Empty when the
// compression fails.
std::vector<uint8_t> encodeReplay(const Replay& replay);
// Reads a replay file; false with a reason on anything that is not a whole replay this
// program can play. Never reads outside the bytes; allocations stay within the bounds above.
bool decodeReplay(std::span<const uint8_t> file, Replay& replay, std::string& error);

// Tighter bounds for a reader that pays for what it reads (the web host playing uploads
// again): the inflated body, the frames and the clicks one replay may hold. inflated
// tells afterwards how many bytes the body took, also when the replay was refused.
struct ReplayBounds {
  size_t bodyBytes = kMaxReplayBodyBytes;
  size_t frames = kMaxReplayFrames;
  size_t clicks = kMaxReplayClicks;
  size_t inflated = 0;
};
bool decodeReplay(std::span<const uint8_t> file, Replay& replay, std::string& error, ReplayBounds& bounds);
// Reads and decodes a file from disk.
bool readReplayFile(const std::string& path, Replay& replay, std::string& error);

// Puts the replay's level into world as it stood before the first step. The map is
// loaded fresh from the replay's map file; false only when it cannot be loaded.
bool startReplayWorld(const Replay& replay, World& world, Events& events);
// The input of a frame; nextClick walks the clicks, starting at 0 for frame 0.
void replayFrameInput(const Replay& replay, size_t frame, size_t& nextClick, FrameInput& input);

// The outcome of playing a replay through the step.
struct ReplayVerdict {
  bool reproduced = false;
  size_t frame = 0;    // where the run left the recording (when not reproduced)
  std::string reason;  // what differed
  HeadlessRun run;
};
// Plays a replay a frame at a time, for whoever shows the run as it goes (the browser's
// viewer); playReplay is this player run to its end.
class ReplayPlayer {
 public:
  // Puts the replay's starting world into world; false (and done) when its map cannot be
  // loaded. The replay must outlive the player.
  bool start(const Replay& replay, World& world);
  // Steps the next recorded frame and compares the run with the recording; false once the
  // run is over: every frame played, or the run left the recording.
  bool step(World& world, const FrameObserver& observe = {});
  bool done() const { return done_; }
  size_t frame() const { return frame_; }  // frames stepped so far
  // Final once done; while playing, the run so far.
  const ReplayVerdict& verdict() const { return verdict_; }
  // The last step's result (its events and end).
  const FrameResult& lastResult() const { return result_; }

 private:
  void finish(const World& world);
  void diverge(size_t frame, std::string reason);

  const Replay* replay_ = nullptr;
  ReplayVerdict verdict_;
  FrameInput input_;
  FrameResult result_;
  size_t nextClick_ = 0;
  size_t frame_ = 0;
  bool done_ = true;
};

// Plays every recorded frame from the replay's starting world (left in world) and
// compares the run with the recording: checks on the way, then the end, counters and
// score. observe sees every frame as it is stepped.
ReplayVerdict playReplay(const Replay& replay, World& world, const FrameObserver& observe = {});
// "replay diverges at frame N: reason", the text every player of replays gives.
std::string replayDivergence(const ReplayVerdict& verdict);

// Taking over a replay: its frames are played up to a frame, then the run goes on with
// other input, recorded as one ordinary run from the level's start.
struct TakeOver {
  size_t frame = 0;        // the replay's frames played before the new input takes over
  int fps = 70;            // the steady rate of the frames after it (1 or more)
  int maxFrames = 100000;  // new frames at most; a run stopped there is kept as left
};
struct TakeOverRun {
  HeadlessRun run;  // the whole run, the replayed frames included
  Replay replay;    // the whole run as recorded
};
// The last frame a replay can be taken over at: after its last frame when the player left
// it, else its last frame (the one that won or lost the level).
size_t lastTakeOverFrame(const Replay& replay);
// Plays the replay's first how.frame frames from its starting world (checking them as
// playReplay does), then steps new frames at how.fps, their clock going on from the last
// replayed frame's in the steps a run at that rate from the level start takes (whole
// milliseconds; frame 0 at the start's clock), until the level is won or lost or
// how.maxFrames new frames have run. rest adds each new frame's clicks; its frame counts
// from 0 at the take-over. observe sees every frame, numbered in the whole run. The world
// is left where the run ends. false with a reason when how.frame is past
// lastTakeOverFrame or the replay leaves its recording before it.
bool takeOverReplay(const Replay& replay, const TakeOver& how, const InputSource& rest, World& world,
                    TakeOverRun& out, std::string& error, const FrameObserver& observe = {});

// A campaign run's replays in one upload: magic, version, count, then each replay file
// with its length.
inline constexpr char kBundleMagic[8] = {'K', 'V', 'B', 'U', 'N', 'D', 'L', 'E'};
inline constexpr uint16_t kBundleVersion = 1;
inline constexpr size_t kBundleHeaderBytes = sizeof kBundleMagic + 2 + 4;
// What the game uploads at most, and what the web host reads at most.
inline constexpr size_t kMaxBundleBytes = 16u << 20;
inline constexpr size_t kMaxBundleReplays = 1000;
std::vector<uint8_t> encodeReplayBundle(const std::vector<std::vector<uint8_t>>& replays);
// The replay files of a bundle, as views into it; false with a reason when the bundle is
// damaged or holds more than maxReplays.
bool decodeReplayBundle(std::span<const uint8_t> bundle, size_t maxReplays,
                        std::vector<std::span<const uint8_t>>& replays, std::string& error);

}  // namespace gameplay

// korvana-sim: plays one map headless with the game's own rules and prints what happens.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/safe_file.h"
#include "gameplay/autoplay.h"
#include "gameplay/clicks_file.h"
#include "gameplay/headless.h"
#include "gameplay/replay.h"
#include "gameplay/rules.h"
#include "levelfiles/map_file.h"

namespace {

// The clock value the level starts at. It is passed to the headless start, to the recorder's begin
// and to fixedRateClock, so the recorded replay and the input clock count from the same point.
constexpr uint32_t kStartMs = 10000;
// The most frames a fresh run steps when --frames is not given.
constexpr int kDefaultFrames = 100000;
// The running model's frame count only wraps the walking animation; nothing the
// simulator prints depends on it.
constexpr int kDefaultRunningFrames = 12;
// A path relative to the working directory. modelFrameCount reads it only when --dying-frames is
// absent, and an unreadable file gives 1 dying frame.
constexpr const char* kDyingModel = "grafika/postava_smrt.dat";

// Printed to standard output for --help, and to standard error when neither a map nor --replay is
// given.
const char* kUsage =
    "usage: korvana-sim MAP.lvx [--difficulty 1|2|3] [--fps N] [--frames N] [--seed N]\n"
    "                   [--score N] [--clicks FILE] [--autoplay] [--dying-frames N]\n"
    "                   [--record-replay FILE] [--counters-at F,F,...]\n"
    "       korvana-sim --replay FILE [--counters-at F,F,...]\n"
    "       korvana-sim --replay FILE --take-over F [--clicks FILE] [--fps N] [--frames N]\n"
    "                   [--counters-at F,F,...] --record-replay OUT\n"
    "       korvana-sim --help\n"
    "--take-over F plays the replay's first F frames, then goes on with the clicks of FILE\n"
    "(their frames counted from F; none without it) at --fps until the level ends or --frames\n"
    "more frames, and records the whole run in OUT.\n";

// Filled by parseArgs. A field keeps its default when its option is absent, and a repeated option
// overwrites the earlier value, except --counters-at, which adds to the list.
struct Settings {
  std::string mapPath;
  int difficulty = 2;
  int fps = 70;
  int frames = kDefaultFrames;
  std::optional<uint32_t> seed;
  int32_t score = 0;
  std::string clicksPath;
  bool autoplay = false;
  std::optional<int> dyingFrames;
  std::string recordPath;
  std::string replayPath;
  std::optional<uint32_t> takeOver;  // the replay's frames played before the clicks take over
  std::vector<std::string_view> given;  // the options given, for what may go with --replay
  bool help = false;  // --help or -h: the usage on standard output, nothing else
  // Frames after which the world's counters are printed (0: before the first step).
  std::vector<int> countersAt;
};

// Succeeds only when the whole text is one number. "12x", "" and "+5" fail, as does a value
// outside T's range. "-5" parses into an int, but not into a uint32_t.
template <typename T>
bool parseNumber(std::string_view text, T& out) {
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// Always returns false, so callers can write "return fail(...)" or "ok || fail(...)".
bool fail(const std::string& message) {
  std::fprintf(stderr, "korvana-sim: %s\n", message.c_str());
  return false;
}

// The first pass checks every argument, even one in a value's place, so "--clicks -h" shows the
// usage rather than reading a clicks file.
bool parseArgs(int argc, char** argv, Settings& s) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      s.help = true;
      return true;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Takes the next argument as the value and advances i past it. A value may itself start with
    // '-'. The option fails when it is the last argument.
    auto value = [&](std::string_view& v) {
      if (i + 1 >= argc) return fail(std::string(a) + " needs a value");
      v = argv[++i];
      return true;
    };
    std::string_view v;
    // Only "--" options are listed, before their value is taken, so values never appear in given.
    // The list is checked only in replay mode.
    if (a.size() > 2 && a[0] == '-' && a[1] == '-') s.given.push_back(a);
    if (a == "--autoplay") {
      s.autoplay = true;
    } else if (a == "--difficulty") {
      if (!value(v) || !parseNumber(v, s.difficulty) || s.difficulty < 1 || s.difficulty > 3)
        return fail("--difficulty takes 1, 2 or 3");
    } else if (a == "--fps") {
      if (!value(v) || !parseNumber(v, s.fps) || s.fps < 1 || s.fps > 100000)
        return fail("--fps takes a whole number from 1 to 100000");
    } else if (a == "--frames") {
      if (!value(v) || !parseNumber(v, s.frames) || s.frames < 0) return fail("--frames takes a whole number");
    } else if (a == "--seed") {
      uint32_t seed = 0;
      if (!value(v) || !parseNumber(v, seed)) return fail("--seed takes a whole number from 0 to 4294967295");
      s.seed = seed;
    } else if (a == "--score") {
      if (!value(v) || !parseNumber(v, s.score) || s.score < 0) return fail("--score takes a whole number");
    } else if (a == "--clicks") {
      if (!value(v)) return false;
      s.clicksPath = std::string(v);
    } else if (a == "--record-replay") {
      if (!value(v)) return false;
      s.recordPath = std::string(v);
    } else if (a == "--replay") {
      if (!value(v)) return false;
      s.replayPath = std::string(v);
    } else if (a == "--take-over") {
      uint32_t frame = 0;
      if (!value(v) || !parseNumber(v, frame)) return fail("--take-over takes a frame number (0 or more)");
      s.takeOver = frame;
    } else if (a == "--counters-at") {
      if (!value(v)) return false;
      // Looping while at <= size also parses the piece after a trailing comma. So "5," and ""
      // fail, while "5,10" yields 5 and 10 and stops once at reaches 5, past the size of 4.
      for (size_t at = 0; at <= v.size();) {
        const size_t comma = std::min(v.find(',', at), v.size());
        int f = 0;
        if (!parseNumber(v.substr(at, comma - at), f) || f < 0)
          return fail("--counters-at takes frame numbers separated by commas");
        s.countersAt.push_back(f);
        at = comma + 1;
      }
      // CounterPrinter walks the list once in rising order. A duplicate is kept and printed twice.
      std::sort(s.countersAt.begin(), s.countersAt.end());
    } else if (a == "--dying-frames") {
      int n = 0;
      if (!value(v) || !parseNumber(v, n) || n < 1 || n > 32767)
        return fail("--dying-frames takes a whole number from 1 to 32767");
      s.dyingFrames = n;
    } else if (!a.empty() && a[0] == '-') {
      return fail("unknown option " + std::string(a));
    } else if (s.mapPath.empty()) {
      s.mapPath = std::string(a);
    } else {
      return fail("more than one map given");
    }
  }
  // Checked before the replay branch, so a take-over without a replay is never treated as a plain
  // map run.
  if (s.takeOver && s.replayPath.empty()) return fail("--take-over needs --replay FILE, the run to take over");
  if (!s.replayPath.empty()) {
    // A replay holds its map, settings and inputs: nothing else may be given, but for a
    // take-over the input that goes on after it and where the new run goes.
    constexpr std::string_view kWithReplay[] = {"--replay", "--counters-at"};
    constexpr std::string_view kWithTakeOver[] = {"--take-over", "--clicks", "--fps", "--frames", "--record-replay"};
    const auto allowed = [&](std::string_view o) {
      return std::find(std::begin(kWithReplay), std::end(kWithReplay), o) != std::end(kWithReplay) ||
             (s.takeOver && std::find(std::begin(kWithTakeOver), std::end(kWithTakeOver), o) != std::end(kWithTakeOver));
    };
    // Sorting brings repeats together. "--fps 60 --fps 70" alongside --take-over then fails as
    // given twice.
    std::sort(s.given.begin(), s.given.end());
    const auto twice = std::adjacent_find(s.given.begin(), s.given.end());
    if (twice != s.given.end()) return fail(std::string(*twice) + " given twice");
    // Each option must be in kWithReplay, or in kWithTakeOver when --take-over was given.
    for (std::string_view o : s.given)
      if (!allowed(o))
        return fail(s.takeOver ? "--take-over goes with --clicks, --fps, --frames, --counters-at and --record-replay, not " +
                                     std::string(o)
                               : "--replay takes the replay file and nothing else but --counters-at (or --take-over F "
                                 "with its options), not " + std::string(o));
    if (!s.mapPath.empty()) return fail("--replay takes no map: the replay holds its own");
    if (s.takeOver && s.recordPath.empty())
      return fail("--take-over needs --record-replay OUT, the file for the new run");
    return true;
  }
  // Returning false without a message makes main exit with 2 after the usage.
  if (s.mapPath.empty()) {
    std::fputs(kUsage, stderr);
    return false;
  }
  return true;
}

// On a failed read, the reader's error is printed and false returned.
bool readClicks(const std::string& path, std::vector<gameplay::ReplayClick>& clicks) {
  std::string error;
  return gameplay::readClicksFile(path, clicks, error) || fail(error);
}

// Frame count of a model file: the first object's frameCount; nullopt when unreadable.
std::optional<int> modelFrameCount(const std::filesystem::path& path) {
  // Files over 64 MiB count as unreadable.
  const auto bytes = common::readWholeFile(path, 64u << 20);
  if (!bytes) return std::nullopt;
  const std::vector<uint8_t>& b = *bytes;
  // Reads a signed little-endian 32-bit value, or nullopt when its four bytes run past the end.
  auto i32 = [&](size_t at) -> std::optional<int64_t> {
    if (at + 4 > b.size()) return std::nullopt;
    return static_cast<int32_t>(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                uint32_t(b[at + 3]) << 24);
  };
  const auto materials = i32(25);
  // The bound keeps the offset below it from growing past what any file this size could hold.
  if (!materials || *materials < 0 || *materials > 100000) return std::nullopt;
  // For example, with 2 materials the object count is read at 29 + 584 = 613, and the frame count
  // at 613 + 4 + 82 = 699.
  const size_t objects = 29 + static_cast<size_t>(*materials) * 292;
  const auto objectCount = i32(objects);
  if (!objectCount || *objectCount < 1) return std::nullopt;
  const size_t frameAt = objects + 4 + 82;
  if (frameAt + 2 > b.size()) return std::nullopt;
  // Signed 16-bit little-endian; a value below 1 gives nullopt.
  const int frames = static_cast<int16_t>(uint16_t(b[frameAt]) | uint16_t(b[frameAt + 1]) << 8);
  if (frames < 1) return std::nullopt;
  return frames;
}

// Events whose description is empty are not printed.
void printEvents(int frame, const gameplay::FrameInput&, const gameplay::FrameResult& result) {
  for (const gameplay::Event& e : result.events) {
    const std::string line = gameplay::describeEvent(frame, e);
    if (!line.empty()) std::printf("%s\n", line.c_str());
  }
}

// Prints "counters frame N ..." for each asked frame the run reaches: the world after
// that many steps.
class CounterPrinter {
 public:
  // Holds a reference, so the frame list must outlive the printer.
  explicit CounterPrinter(const std::vector<int>& frames) : frames_(frames) {}
  // The world after `stepped` steps, with `released` convicts let out so far.
  void after(int stepped, int released, const gameplay::World& w) {
    // Steps past every asked frame up to stepped, printing only exact matches. With {0,5,5,9},
    // after(0) prints frame 0, and stepped 5 prints twice. If the run ends at 7, frame 9 is never
    // printed.
    for (; next_ < frames_.size() && frames_[next_] <= stepped; ++next_)
      if (frames_[next_] == stepped) std::printf("counters %s\n", gameplay::countersLine(stepped, released, w).c_str());
  }
  // Counts releases as the frames go by.
  void observe(int frame, const gameplay::FrameResult& result, const gameplay::World& w) {
    for (const gameplay::Event& e : result.events)
      if (e.type == gameplay::EventType::Release) ++released_;
    // The callback gets the index of the frame just stepped, so frame 4 means 5 steps have run.
    after(frame + 1, released_, w);
  }

 private:
  // Sorted by parseArgs.
  const std::vector<int>& frames_;
  size_t next_ = 0;
  int released_ = 0;
};

void printResult(const gameplay::HeadlessRun& run, const gameplay::World& w) {
  std::printf("%s\n", gameplay::resultLine(run, w).c_str());
}

// Plays a replay through the step: 0 when it reproduces its recorded run, 1 when it
// diverges, 2 when the file is no replay this program can play.
int playReplayFile(const std::string& path, const std::vector<int>& countersAt) {
  gameplay::Replay replay;
  std::string error;
  if (!gameplay::readReplayFile(path, replay, error)) {
    fail(path + ": " + error);
    return 2;
  }
  gameplay::World w;
  CounterPrinter counters(countersAt);
  gameplay::ReplayPlayer player;
  // When start fails, no frame is stepped, but the result line and verdict are still reported.
  if (player.start(replay, w)) {
    counters.after(0, 0, w);
    // Steps until the player reports no more frames. The callback prints each frame's events and
    // counters.
    while (player.step(w, [&](int frame, const gameplay::FrameInput& in, const gameplay::FrameResult& result) {
      printEvents(frame, in, result);
      counters.observe(frame, result, w);
    })) {
    }
  }
  const gameplay::ReplayVerdict& verdict = player.verdict();
  printResult(verdict.run, w);
  // Flushed before the divergence goes to standard error, so the two streams stay in order when
  // they share one output.
  std::fflush(stdout);
  if (!verdict.reproduced) {
    fail(gameplay::replayDivergence(verdict));
    return 1;
  }
  return 0;
}

// Takes a replay over at a frame and records the whole run: 0 when written, 1 when the
// replay leaves its recording before the frame, 2 for a file or frame that cannot be taken.
int takeOverReplayFile(const Settings& s) {
  gameplay::Replay replay;
  std::string error;
  if (!gameplay::readReplayFile(s.replayPath, replay, error)) {
    fail(s.replayPath + ": " + error);
    return 2;
  }
  // A frame above this is refused with exit 2, and the message names the replay's length and how
  // it ended.
  const size_t last = gameplay::lastTakeOverFrame(replay);
  if (*s.takeOver > last) {
    fail("--take-over " + std::to_string(*s.takeOver) + " is past the end of " + s.replayPath + ": it has " +
         std::to_string(replay.frames()) + " frames and was " + gameplay::replayEndName(replay.result.end) +
         ", so the last frame to take over at is " + std::to_string(last));
    return 2;
  }
  std::vector<gameplay::ReplayClick> clicks;
  // Without --clicks the list stays empty, so no clicks follow the taken-over frames.
  if (!s.clicksPath.empty() && !readClicks(s.clicksPath, clicks)) return 2;

  gameplay::World w;
  CounterPrinter counters(s.countersAt);
  {
    gameplay::Events events;
    gameplay::World before;
    if (gameplay::startReplayWorld(replay, before, events)) counters.after(0, 0, before);
  }
  size_t nextClick = 0;
  // A cursor over the clicks, valid while frame rises between calls. A click whose frame has
  // already passed is skipped: with frames listed as 3 then 1, frame 3 takes the first and the
  // second is never used.
  const auto rest = [&](int frame, const gameplay::World&, gameplay::FrameInput& in) {
    for (; nextClick < clicks.size() && clicks[nextClick].frame <= static_cast<uint32_t>(frame); ++nextClick)
      if (clicks[nextClick].frame == static_cast<uint32_t>(frame)) in.clicks.push_back(clicks[nextClick].click);
  };
  gameplay::TakeOver how;
  how.frame = *s.takeOver;
  how.fps = s.fps;
  how.maxFrames = s.frames;
  gameplay::TakeOverRun out;
  const bool taken = gameplay::takeOverReplay(
      replay, how, rest, w, out, error, [&](int frame, const gameplay::FrameInput& in, const gameplay::FrameResult& result) {
        printEvents(frame, in, result);
        counters.observe(frame, result, w);
      });
  std::fflush(stdout);
  // On failure nothing is written and no result line is printed.
  if (!taken) {
    fail(s.replayPath + ": " + error);
    return 1;
  }
  printResult(out.run, w);
  const std::vector<uint8_t> bytes = gameplay::encodeReplay(out.replay);
  // An empty encoding counts as a write failure.
  if (bytes.empty() || !common::writeFileAtomically(s.recordPath, bytes)) {
    fail("cannot write the replay " + s.recordPath);
    return 2;
  }
  return 0;
}

}  // namespace

// Exit codes: 0 on success, 2 for bad arguments or files, and 1 when a replay diverges or cannot
// be taken over.
int main(int argc, char** argv) {
  Settings s;
  if (!parseArgs(argc, argv, s)) return 2;
  if (s.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Take-over is checked first, since it also sets replayPath.
  if (s.takeOver) return takeOverReplayFile(s);
  if (!s.replayPath.empty()) return playReplayFile(s.replayPath, s.countersAt);
  std::vector<gameplay::ReplayClick> clicks;
  // Clicks are read before the map, so a bad clicks file fails without loading anything.
  if (!s.clicksPath.empty() && !readClicks(s.clicksPath, clicks)) return 2;

  gameplay::World w;
  const auto mapFile = common::readWholeFile(s.mapPath, levelfiles::kMaxMapFileBytes);
  if (!mapFile || !levelfiles::loadLevelMapFromMemory(*mapFile, w.map)) {
    fail("cannot load map " + s.mapPath);
    return 2;
  }
  gameplay::HeadlessStart start;
  start.startMs = kStartMs;
  start.difficulty = s.difficulty;
  start.score = s.score;
  start.seed = s.seed;
  start.runningFrames = kDefaultRunningFrames;
  // The option wins, then the model file's frame count, then 1.
  start.dyingFrames = s.dyingFrames ? *s.dyingFrames : modelFrameCount(kDyingModel).value_or(1);
  gameplay::Events events;
  gameplay::startHeadlessLevel(w, start, events);
  gameplay::ReplayRecorder recorder;
  std::optional<gameplay::Replay> recorded;
  if (!s.recordPath.empty()) {
    // Falls back to the map file's own bytes when no standalone map can be built.
    const auto standalone = levelfiles::standaloneMapFile(levelfiles::MapData{}, *mapFile);
    recorder.begin(w, standalone.value_or(*mapFile), kStartMs);
  }

  gameplay::AutoPlayer autoplayer;
  size_t nextClick = 0;
  // Builds each frame's input in order: the fixed-rate clock, the listed clicks for that exact
  // frame, then the autoplayer's clicks when --autoplay is set.
  const auto input = [&](int frame, const gameplay::World& world, gameplay::FrameInput& in) {
    gameplay::fixedRateClock(kStartMs, s.fps, frame, in);
    for (; nextClick < clicks.size() && clicks[nextClick].frame <= static_cast<uint32_t>(frame); ++nextClick)
      if (clicks[nextClick].frame == static_cast<uint32_t>(frame)) in.clicks.push_back(clicks[nextClick].click);
    if (!s.autoplay) return;
    if (in.clicks.empty()) {
      for (const gameplay::ArrowClick& c : autoplayer.decide(world, in.timeScale)) in.clicks.push_back({c.x, c.y, c.forward});
      return;
    }
    // The player decides after this frame's listed clicks have turned their arrows.
    gameplay::World after = world;
    for (const gameplay::FrameClick& c : in.clicks) gameplay::clickCell(after, c.x, c.y, c.forward, in.nowMs);
    for (const gameplay::ArrowClick& c : autoplayer.decide(after, in.timeScale)) in.clicks.push_back({c.x, c.y, c.forward});
  };
  CounterPrinter counters(s.countersAt);
  // Frame-0 counters show the world before any step.
  counters.after(0, 0, w);
  const auto observe = [&](int frame, const gameplay::FrameInput& in, const gameplay::FrameResult& result) {
    printEvents(frame, in, result);
    counters.observe(frame, result, w);
    // A finished replay from the recorder replaces any earlier one.
    if (auto done = recorder.step(in, result, w)) recorded = std::move(done);
  };
  // Steps at most s.frames frames, calling input before each frame and observe after it.
  const gameplay::HeadlessRun run = gameplay::runHeadless(w, s.frames, input, observe);
  printResult(run, w);
  if (!s.recordPath.empty()) {
    // A run stopped by --frames is kept as one the player left.
    if (!recorded) recorded = recorder.end(w);
    // When end yields no replay, the empty bytes make this a write failure with exit 2.
    const std::vector<uint8_t> bytes = recorded ? gameplay::encodeReplay(*recorded) : std::vector<uint8_t>{};
    if (bytes.empty() || !common::writeFileAtomically(s.recordPath, bytes)) {
      fail("cannot write the replay " + s.recordPath);
      return 2;
    }
  }
  return 0;
}

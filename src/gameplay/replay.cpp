/*
 * Records, stores, plays back and checks runs of one level. ReplayRecorder keeps, frame by frame,
 * the clock, the time scale, the clicks, which frames were paused turns, and a worldCheck hash
 * every kReplayCheckInterval frames. encodeReplay writes the start state and those frames into a
 * body, compresses it with deflate and puts magic and version in front. decodeReplay inflates the
 * body and reads it back through BodyReader, which checks every bound and count. ReplayPlayer
 * rebuilds the start world and steps the recorded inputs, comparing the checks and the final
 * result. takeOverReplay plays a prefix and then goes on headless with new input, recording onto
 * that prefix. Bundles join several encoded replays, each with its length in front.
 */
#include "gameplay/replay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "common/bytes.h"
#include "common/safe_file.h"
#include "gameplay/level_flow.h"
#include "levelfiles/map_file.h"

namespace gameplay {
namespace {

// The header is the magic followed by a two-byte version, low byte first; the deflated body
// follows it.
constexpr size_t kHeaderBytes = sizeof kReplayMagic + 2;

// Frame flags of the body.
constexpr uint8_t kNewTimeScale = 1;  // a timeScale follows (else the previous frame's)
constexpr uint8_t kHasClicks = 2;     // a click count and the clicks follow
constexpr uint8_t kPausedTurn = 4;    // the frame only turns arrows (version 2 on)

// FNV-1a over the four bytes of v, low byte first, with the 32-bit FNV prime.
void fnv(uint32_t& h, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    h ^= (v >> (8 * i)) & 0xffu;
    h *= 16777619u;
  }
}

void writeVarint(common::ByteWriter& w, uint32_t v) {
  // Seven bits per byte, low bits first, with the high bit meaning more bytes follow. 300 is
  // written as 0xAC 0x02, and values below 128 take one byte.
  while (v >= 0x80) {
    w.writeU8(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  w.writeU8(static_cast<uint8_t>(v));
}

// Maps signed values to small unsigned ones so that small negative cells stay short varints: 0→0,
// -1→1, 1→2, -2→3. unzigzag reverses this, since ~(v & 1) + 1 is all ones for odd v.
uint32_t zigzag(int32_t v) { return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31); }
int32_t unzigzag(uint32_t v) { return static_cast<int32_t>((v >> 1) ^ (~(v & 1) + 1)); }

void writeText(common::ByteWriter& w, const std::string& text) {
  // The length is 16 bits; callers cut the text to kMaxReplayNameBytes first.
  w.writeU16(static_cast<uint16_t>(text.size()));
  w.writeText(text);
}

// The first frame after the menus measures the whole time since the last playing frame,
// so any finite amount can come; never a negative one or a NaN.
// What the rules play: a larger timeScale is no frame the game makes.
bool validTimeScale(float s) { return std::isfinite(s) && s >= 0.0f && s <= kMaxTimeScale; }

// Compares bit patterns, so 0.0 and -0.0 differ and a change between them is still written out
// exactly.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The body reader: every read checks the bounds, and the first failure names the field.
class BodyReader {
 public:
  BodyReader(std::span<const uint8_t> data, std::string& error) : r_(data), error_(error) {}

  // Only the first failure's message is kept, so it names the field where reading first went
  // wrong.
  bool fail(const std::string& what) {
    if (error_.empty()) error_ = what;
    return false;
  }
  bool cut(const char* field) { return fail(std::string("damaged replay: cut short in ") + field); }

  template <typename T, typename Read>
  bool field(T& out, Read read, const char* name) {
    // Calls the ByteReader read function passed as a member pointer. An empty result means the
    // body ended in this field.
    const auto v = (r_.*read)();
    if (!v) return cut(name);
    out = static_cast<T>(*v);
    return true;
  }
  bool u8(uint8_t& v, const char* name) { return field(v, &common::ByteReader::readU8, name); }
  bool u16(uint16_t& v, const char* name) { return field(v, &common::ByteReader::readU16, name); }
  bool u32(uint32_t& v, const char* name) { return field(v, &common::ByteReader::readU32, name); }
  bool i16(int16_t& v, const char* name) { return field(v, &common::ByteReader::readI16, name); }
  bool i32(int32_t& v, const char* name) { return field(v, &common::ByteReader::readI32, name); }
  bool f32(float& v, const char* name) { return field(v, &common::ByteReader::readF32, name); }

  bool varint(uint32_t& out, const char* name) {
    out = 0;
    // At most five bytes. At the fifth byte (shift 28) only the low four bits still fit in 32
    // bits, so any of bits 0x70 set is too large. A fifth byte that still has its continuation bit
    // ends the loop as too long.
    for (int shift = 0; shift < 35; shift += 7) {
      const auto b = r_.readU8();
      if (!b) return cut(name);
      if (shift == 28 && (*b & 0x70) != 0) return fail(std::string("damaged replay: ") + name + " too large");
      out |= static_cast<uint32_t>(*b & 0x7f) << shift;
      if ((*b & 0x80) == 0) return true;
    }
    return fail(std::string("damaged replay: ") + name + " too long");
  }

  bool bytes(std::vector<uint8_t>& out, size_t length, const char* name) {
    // The length is checked against the bytes left before readSpan, so the view dereferenced below
    // is always present.
    if (length > r_.remaining()) return cut(name);
    const auto view = r_.readSpan(length);
    out.assign(view->begin(), view->end());
    return true;
  }
  bool text(std::string& out, const char* name) {
    uint16_t length = 0;
    if (!u16(length, name)) return false;
    if (length > kMaxReplayNameBytes) return fail(std::string("damaged replay: ") + name + " too long");
    if (length > r_.remaining()) return cut(name);
    const auto view = r_.readSpan(length);
    out.assign(view->begin(), view->end());
    return true;
  }

  size_t remaining() const { return r_.remaining(); }

 private:
  common::ByteReader r_;
  std::string& error_;
};

bool readStart(BodyReader& in, ReplayStart& s) {
  uint32_t mapBytes = 0;
  if (!in.text(s.levelName, "level name") || !in.u32(mapBytes, "map file")) return false;
  // The map's size is bounded before any of its bytes are copied.
  if (mapBytes > levelfiles::kMaxMapFileBytes) return in.fail("damaged replay: map file too large");
  if (!in.bytes(s.mapFile, mapBytes, "map file")) return false;
  if (!in.u8(s.difficulty, "difficulty") || !in.u8(s.customMode, "custom mode") ||
      !in.u16(s.campaignLevel, "campaign level") || !in.i32(s.score, "start score") ||
      !in.u32(s.startMs, "start time") || !in.u32(s.rngState, "random state") ||
      !in.u32(s.bannerUntil, "banner end") || !in.u32(s.nextReleaseMs, "next release") ||
      !in.u8(s.lastColour, "last colour") || !in.i32(s.runningFrames, "running frames") ||
      !in.i32(s.dyingFrames, "dying frames"))
    return false;
  if (s.difficulty < 1 || s.difficulty > 3)
    return in.fail("damaged replay: difficulty " + std::to_string(s.difficulty) + " (1 to 3)");
  if (s.customMode > 1) return in.fail("damaged replay: custom mode " + std::to_string(s.customMode));
  if (s.score < 0) return in.fail("damaged replay: negative start score");
  if (s.lastColour >= kColourCount && s.lastColour != kNoColour)
    return in.fail("damaged replay: last colour " + std::to_string(s.lastColour));
  // The map is loaded into a scratch copy only to prove that it loads; the replay keeps the raw
  // bytes.
  levelfiles::MapData scratch;
  if (!levelfiles::loadLevelMapFromMemory(s.mapFile, scratch)) return in.fail("damaged replay: its map cannot be loaded");
  return true;
}

bool readFrames(BodyReader& in, Replay& r, const ReplayBounds& bounds, uint16_t version) {
  // The paused-turn bit is only known from kPausedTurnsVersion on. In an older file that bit
  // counts as an unknown flag.
  const uint8_t knownFlags = kNewTimeScale | kHasClicks | (version >= kPausedTurnsVersion ? kPausedTurn : 0);
  uint32_t frames = 0;
  if (!in.u32(frames, "frame count")) return false;
  // The caller's bounds can only lower the fixed limits.
  const size_t maxFrames = std::min(bounds.frames, kMaxReplayFrames);
  const size_t maxClicks = std::min(bounds.clicks, kMaxReplayClicks);
  if (frames > maxFrames)
    return in.fail("replay too long: " + std::to_string(frames) + " frames (at most " + std::to_string(maxFrames) +
                   ")");
  // Each frame takes two bytes at least: no count makes room for more than the body holds.
  if (frames > in.remaining() / 2) return in.cut("frames");
  r.clock.reserve(frames);
  r.timeScale.reserve(frames);
  // Frame clocks are stored as deltas from the previous frame, starting at startMs. The unsigned
  // sums wrap just as the writer's differences did.
  uint32_t now = r.start.startMs;
  // Starts at 1.0 as the writer does, so a first frame at scale 1 carries no float.
  float scale = 1.0f;
  for (uint32_t f = 0; f < frames; ++f) {
    uint8_t flags = 0;
    uint32_t delta = 0;
    if (!in.u8(flags, "frame") || !in.varint(delta, "frame clock")) return false;
    if (flags & ~knownFlags) return in.fail("damaged replay: unknown flags at frame " + std::to_string(f));
    if (flags & kPausedTurn) {
      // A paused turn exists for its clicks.
      if (!(flags & kHasClicks))
        return in.fail("damaged replay: paused turn without clicks at frame " + std::to_string(f));
      r.pausedFrames.push_back(f);
    }
    now += delta;
    if (flags & kNewTimeScale) {
      if (!in.f32(scale, "time scale")) return false;
      if (!validTimeScale(scale))
        return in.fail("damaged replay: time scale out of range at frame " + std::to_string(f));
    }
    if (flags & kHasClicks) {
      uint32_t count = 0;
      if (!in.varint(count, "click count")) return false;
      // The writer sets the click flag only when there are clicks, so a count of 0 is damage. The
      // cap keeps the total within kMaxReplayClicks.
      if (count == 0 || count > kMaxReplayClicks - r.clicks.size())
        return in.fail("damaged replay: click count at frame " + std::to_string(f));
      // A second cap against the caller's bound; min keeps the subtraction from going below zero.
      if (count > maxClicks - std::min(maxClicks, r.clicks.size()))
        return in.fail("replay too long: more than " + std::to_string(maxClicks) + " clicks");
      // Each click takes three bytes at least (two varints and a button byte), so the count cannot
      // promise more than the body holds.
      if (count > in.remaining() / 3) return in.cut("clicks");
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t x = 0, y = 0;
        uint8_t forward = 0;
        if (!in.varint(x, "click") || !in.varint(y, "click") || !in.u8(forward, "click")) return false;
        if (forward > 1) return in.fail("damaged replay: click button at frame " + std::to_string(f));
        // Frames are read in order, so the clicks come out sorted by frame, which pausedAt and
        // replayFrameInput rely on.
        r.clicks.push_back({f, {unzigzag(x), unzigzag(y), forward == 1}});
      }
    }
    r.clock.push_back(now);
    r.timeScale.push_back(scale);
  }
  uint32_t checks = 0;
  if (!in.u32(checks, "checks")) return false;
  // One check per whole interval: frames of two and a half intervals need exactly two checks.
  if (checks != frames / kReplayCheckInterval) return in.fail("damaged replay: check count does not match the frames");
  // Each check is four bytes, so a count that needs more than remain is cut short before anything
  // is resized.
  if (checks > in.remaining() / 4) return in.cut("checks");
  r.checks.resize(checks);
  for (uint32_t& c : r.checks)
    if (!in.u32(c, "checks")) return false;
  return true;
}

bool readResult(BodyReader& in, ReplayResult& result) {
  uint8_t end = 0;
  if (!in.u8(end, "result") || !in.i16(result.escaped, "result") || !in.i16(result.dead, "result") ||
      !in.i32(result.score, "result"))
    return false;
  // Only the values 1 to 3 are accepted before the cast to ReplayEnd.
  if (end < 1 || end > 3) return in.fail("damaged replay: unknown result " + std::to_string(end));
  result.end = static_cast<ReplayEnd>(end);
  return true;
}

}  // namespace

const char* replayEndName(ReplayEnd end) {
  switch (end) {
    case ReplayEnd::Won: return "won";
    case ReplayEnd::Lost: return "lost";
    case ReplayEnd::Left: return "left";
  }
  // Reached only for a value outside the three enumerators.
  return "?";
}

// With startMs 0xFFFFFF00 and a last clock of 0x100, the wrapped difference is 0x200, that is 512
// ms.
uint32_t runTimeMs(const Replay& r) {
  // The clock counts in unsigned milliseconds and may wrap.
  return r.clock.empty() ? 0 : r.clock.back() - r.start.startMs;
}

// Hashes the random state, score, counters, the next release time, the last colour and each
// convict's position, alpha, alive flag and colour. A divergence elsewhere shows only once it
// reaches one of these.
uint32_t worldCheck(const World& w) {
  uint32_t h = 2166136261u;
  fnv(h, w.rng.state);
  fnv(h, static_cast<uint32_t>(w.score));
  fnv(h, static_cast<uint16_t>(w.escapedCount));
  fnv(h, static_cast<uint16_t>(w.deadCount));
  fnv(h, static_cast<uint16_t>(w.jailCount));
  fnv(h, static_cast<uint32_t>(w.convicts.size()));
  fnv(h, w.nextReleaseMs);
  fnv(h, w.lastColour);
  for (const Convict& c : w.convicts) {
    // x and y are cut to 16 bits each and packed into one word.
    fnv(h, static_cast<uint16_t>(c.x) | uint32_t(static_cast<uint16_t>(c.y)) << 16);
    fnv(h, static_cast<uint16_t>(c.alpha) | uint32_t(c.alive) << 16 | uint32_t(c.colour & 0xff) << 24);
  }
  return h;
}

// ---- recording ------------------------------------------------------------------

void ReplayRecorder::begin(const World& w, std::vector<uint8_t> mapFile, uint32_t startMs) {
  // Discards any recording in progress and copies the start state. startMs is the caller's clock,
  // not taken from the world.
  replay_ = Replay{};
  ReplayStart& s = replay_.start;
  s.mapFile = std::move(mapFile);
  // The name is cut to the length the reader accepts.
  s.levelName = w.bannerText.substr(0, kMaxReplayNameBytes);
  s.difficulty = w.difficulty;
  s.customMode = w.customMode;
  s.campaignLevel = w.campaignLevel;
  s.score = w.score;
  s.startMs = startMs;
  s.rngState = w.rng.state;
  s.bannerUntil = w.bannerUntil;
  s.nextReleaseMs = w.nextReleaseMs;
  s.lastColour = w.lastColour;
  s.runningFrames = w.runningFrames;
  s.dyingFrames = w.dyingFrames;
  open_ = true;
}

// Called after each stepped frame with that frame's input and result and the world after it, so
// every check hashes the world after its frame.
std::optional<Replay> ReplayRecorder::step(const FrameInput& in, const FrameResult& result, const World& w) {
  if (!open_) return std::nullopt;
  // A run longer than a reader takes is not kept.
  if (replay_.frames() >= kMaxReplayFrames || in.clicks.size() > kMaxReplayClicks - replay_.clicks.size() ||
      !validTimeScale(in.timeScale)) {
    open_ = false;
    replay_ = Replay{};
    return std::nullopt;
  }
  const uint32_t frame = static_cast<uint32_t>(replay_.frames());
  if (in.paused) {
    // A paused turn without a click changes nothing and is no frame of the run; one with
    // clicks keeps the time scale before it, which it does not use.
    if (in.clicks.empty()) return std::nullopt;
    replay_.pausedFrames.push_back(frame);
    replay_.clock.push_back(in.nowMs);
    // A paused turn stores the scale before it (1.0 on frame 0), so the encoder writes no new
    // scale for it.
    replay_.timeScale.push_back(frame == 0 ? 1.0f : replay_.timeScale.back());
    for (const FrameClick& c : in.clicks) replay_.clicks.push_back({frame, c});
    // Paused turns count as frames for the checks as well, just as the player steps them.
    if (replay_.frames() % kReplayCheckInterval == 0) replay_.checks.push_back(worldCheck(w));
    return std::nullopt;
  }
  replay_.clock.push_back(in.nowMs);
  replay_.timeScale.push_back(in.timeScale);
  for (const FrameClick& c : in.clicks) replay_.clicks.push_back({frame, c});
  // The check is pushed once the frame count reaches a multiple of the interval. So check k hashes
  // the world after frame (k + 1) x interval - 1, the same frame at which the player compares it.
  if (replay_.frames() % kReplayCheckInterval == 0) replay_.checks.push_back(worldCheck(w));
  // A win or loss closes the recording and hands back the finished replay.
  if (result.end == LevelEnd::None) return std::nullopt;
  return end(w, result.end == LevelEnd::Won ? ReplayEnd::Won : ReplayEnd::Lost);
}

// Fills the result from the world's counters and hands over the replay. It returns nothing when no
// recording is open, for example after step dropped an oversized run.
std::optional<Replay> ReplayRecorder::end(const World& w, ReplayEnd how) {
  if (!open_) return std::nullopt;
  open_ = false;
  replay_.result.end = how;
  replay_.result.escaped = w.escapedCount;
  replay_.result.dead = w.deadCount;
  replay_.result.score = w.score;
  Replay done = std::move(replay_);
  replay_ = Replay{};
  return done;
}

bool ReplayRecorder::resume(Replay prefix) {
  open_ = false;
  replay_ = Replay{};
  const size_t frames = prefix.frames();
  const auto beforeEnd = [&](uint32_t frame) { return frame < frames; };
  // The prefix must hold together: one time scale per frame, one check per whole interval, valid
  // scales, clicks inside the frames and sorted by frame, and paused frames inside the frames and
  // strictly increasing. adjacent_find with greater_equal finds any pair that is not increasing.
  const bool fits =
      frames <= kMaxReplayFrames && prefix.timeScale.size() == frames &&
      prefix.checks.size() == frames / kReplayCheckInterval && prefix.clicks.size() <= kMaxReplayClicks &&
      std::all_of(prefix.timeScale.begin(), prefix.timeScale.end(), validTimeScale) &&
      std::all_of(prefix.clicks.begin(), prefix.clicks.end(), [&](const ReplayClick& c) { return beforeEnd(c.frame); }) &&
      std::is_sorted(prefix.clicks.begin(), prefix.clicks.end(),
                     [](const ReplayClick& a, const ReplayClick& b) { return a.frame < b.frame; }) &&
      std::all_of(prefix.pausedFrames.begin(), prefix.pausedFrames.end(), beforeEnd) &&
      std::adjacent_find(prefix.pausedFrames.begin(), prefix.pausedFrames.end(), std::greater_equal<>()) ==
          prefix.pausedFrames.end();
  // On a refusal the recorder stays closed and empty.
  if (!fits) return false;
  replay_ = std::move(prefix);
  // The result is cleared because the run goes on from here.
  replay_.result = ReplayResult{};
  open_ = true;
  return true;
}

Replay replayPrefix(const Replay& r, size_t frames) {
  // The prefix length is clamped to the frames the replay has.
  frames = std::min({frames, r.clock.size(), r.timeScale.size()});
  Replay p;
  p.start = r.start;
  p.clock.assign(r.clock.begin(), r.clock.begin() + static_cast<std::ptrdiff_t>(frames));
  p.timeScale.assign(r.timeScale.begin(), r.timeScale.begin() + static_cast<std::ptrdiff_t>(frames));
  for (const ReplayClick& c : r.clicks)
    if (c.frame < frames) p.clicks.push_back(c);
  for (uint32_t f : r.pausedFrames)
    if (f < frames) p.pausedFrames.push_back(f);
  // Only the checks of whole intervals inside the prefix are kept, so the count matches what
  // resume requires.
  p.checks.assign(r.checks.begin(),
                  r.checks.begin() + static_cast<std::ptrdiff_t>(std::min(frames / kReplayCheckInterval, r.checks.size())));
  return p;
}

// ---- the file ---------------------------------------------------------------------

std::vector<uint8_t> encodeReplay(const Replay& r) {
  // The body holds the start fields in the order readStart reads them, then the frame count, the
  // frames, the checks and the result.
  std::vector<uint8_t> body;
  common::ByteWriter w(body);
  const ReplayStart& s = r.start;
  writeText(w, s.levelName.substr(0, kMaxReplayNameBytes));
  w.writeU32(static_cast<uint32_t>(s.mapFile.size()));
  w.writeBytes(s.mapFile.data(), s.mapFile.size());
  w.writeU8(s.difficulty);
  w.writeU8(s.customMode);
  w.writeU16(s.campaignLevel);
  w.writeI32(s.score);
  w.writeU32(s.startMs);
  w.writeU32(s.rngState);
  w.writeU32(s.bannerUntil);
  w.writeU32(s.nextReleaseMs);
  w.writeU8(s.lastColour);
  w.writeI32(s.runningFrames);
  w.writeI32(s.dyingFrames);

  w.writeU32(static_cast<uint32_t>(r.frames()));
  // These start at the same values as in readFrames, so the deltas and the scale changes decode
  // back exactly.
  uint32_t previous = s.startMs;
  float scale = 1.0f;
  size_t click = 0;
  size_t pausedIndex = 0;
  for (size_t f = 0; f < r.frames(); ++f) {
    // The clicks of frame f are the run that begins at `click`. This relies on the clicks being
    // sorted by frame.
    size_t lastClick = click;
    while (lastClick < r.clicks.size() && r.clicks[lastClick].frame == f) ++lastClick;
    const bool newScale = !sameBits(r.timeScale[f], scale);
    bool paused = false;
    if (pausedIndex < r.pausedFrames.size() && r.pausedFrames[pausedIndex] == f) {
      paused = true;
      ++pausedIndex;
    }
    w.writeU8(static_cast<uint8_t>((newScale ? kNewTimeScale : 0) | (lastClick > click ? kHasClicks : 0) |
                                   (paused ? kPausedTurn : 0)));
    // The unsigned difference stays small across a wrap of the clock.
    writeVarint(w, r.clock[f] - previous);
    previous = r.clock[f];
    if (newScale) {
      scale = r.timeScale[f];
      w.writeF32(scale);
    }
    if (lastClick > click) {
      writeVarint(w, static_cast<uint32_t>(lastClick - click));
      for (; click < lastClick; ++click) {
        const FrameClick& c = r.clicks[click].click;
        writeVarint(w, zigzag(c.x));
        writeVarint(w, zigzag(c.y));
        w.writeU8(c.forward ? 1 : 0);
      }
    }
  }
  w.writeU32(static_cast<uint32_t>(r.checks.size()));
  for (uint32_t c : r.checks) w.writeU32(c);
  w.writeU8(static_cast<uint8_t>(r.result.end));
  w.writeI16(r.result.escaped);
  w.writeI16(r.result.dead);
  w.writeI32(r.result.score);

  std::vector<uint8_t> packed;
  // A compression failure gives an empty vector.
  if (levelfiles::deflateMemory(body, packed, 9) != 0) return {};
  std::vector<uint8_t> file;
  common::ByteWriter out(file);
  out.writeBytes(kReplayMagic, sizeof kReplayMagic);
  out.writeU16(r.version());
  out.writeBytes(packed.data(), packed.size());
  return file;
}

bool decodeReplay(std::span<const uint8_t> file, Replay& replay, std::string& error) {
  ReplayBounds bounds;
  return decodeReplay(file, replay, error, bounds);
}

bool decodeReplay(std::span<const uint8_t> file, Replay& replay, std::string& error, ReplayBounds& bounds) {
  // inflated is set after inflating even when decoding fails, so a caller can see how large the
  // body grew.
  bounds.inflated = 0;
  error.clear();
  replay = Replay{};
  // The magic is tested first so that a file that is no replay gets its own message.
  if (file.size() < sizeof kReplayMagic || std::memcmp(file.data(), kReplayMagic, sizeof kReplayMagic) != 0) {
    error = "not a replay file (no replay header)";
    return false;
  }
  if (file.size() < kHeaderBytes) {
    error = "damaged replay: cut short in the header";
    return false;
  }
  const uint16_t version = static_cast<uint16_t>(file[8] | file[9] << 8);
  if (version < kOldestReplayVersion || version > kReplayVersion) {
    error = "replay version " + std::to_string(version) + " is not supported (this program reads versions " +
            std::to_string(kOldestReplayVersion) + " to " + std::to_string(kReplayVersion) + ")";
    return false;
  }
  if (file.size() > kMaxReplayFileBytes) {
    error = "replay file too large";
    return false;
  }
  std::vector<uint8_t> body;
  // Inflation stops at the lower of the caller's body bound and the fixed one.
  const int inflated = levelfiles::inflateMemory(file.subspan(kHeaderBytes), body,
                                                 std::min(bounds.bodyBytes, kMaxReplayBodyBytes));
  bounds.inflated = body.size();
  if (inflated == levelfiles::kInflateTooLarge) {
    error = "replay too large when inflated";
    return false;
  }
  if (inflated != levelfiles::kInflateOk) {
    error = "damaged replay: its compressed data is damaged or cut short";
    return false;
  }
  BodyReader in(body, error);
  if (!readStart(in, replay.start) || !readFrames(in, replay, bounds, version) || !readResult(in, replay.result)) {
    // On any failure the replay is reset, so no half-read replay is left behind.
    replay = Replay{};
    return false;
  }
  // Bytes left after the result mean damage, even if every field read well.
  if (in.remaining() != 0) {
    replay = Replay{};
    error = "damaged replay: data after its end";
    return false;
  }
  return true;
}

bool readReplayFile(const std::string& path, Replay& replay, std::string& error) {
  const auto bytes = common::readWholeFile(path, kMaxReplayFileBytes);
  if (!bytes) {
    // >> 20 gives the limit in whole MB.
    error = "cannot read " + path + " (missing, unreadable or larger than " +
            std::to_string(kMaxReplayFileBytes >> 20) + " MB)";
    return false;
  }
  return decodeReplay(*bytes, replay, error);
}

// ---- playing ----------------------------------------------------------------------

bool startReplayWorld(const Replay& r, World& w, Events& events) {
  const ReplayStart& s = r.start;
  // The world is replaced wholesale before the map loads.
  w = World{};
  if (!levelfiles::loadLevelMapFromMemory(s.mapFile, w.map)) return false;
  w.difficulty = s.difficulty;
  w.customMode = s.customMode;
  w.campaignLevel = s.campaignLevel;
  w.score = s.score;
  w.bankedScore = s.score;
  w.runningFrames = s.runningFrames;
  w.dyingFrames = s.dyingFrames;
  // bannerUntil must be set before startLoadedLevel. The random state, last colour and next
  // release are restored after it, replacing the values that start sets.
  w.bannerUntil = s.bannerUntil;
  startLoadedLevel(w, s.levelName, s.startMs, events);
  w.rng.state = s.rngState;
  w.lastColour = s.lastColour;
  w.nextReleaseMs = s.nextReleaseMs;
  return true;
}

bool Replay::pausedAt(size_t frame) const {
  // binary_search needs pausedFrames sorted; every path that fills it appends frames in order, and
  // resume checks it.
  return std::binary_search(pausedFrames.begin(), pausedFrames.end(), static_cast<uint32_t>(frame));
}

void replayFrameInput(const Replay& r, size_t frame, size_t& nextClick, FrameInput& in) {
  in.nowMs = r.clock[frame];
  in.timeScale = r.timeScale[frame];
  in.paused = r.pausedAt(frame);
  in.clicks.clear();
  while (nextClick < r.clicks.size() && r.clicks[nextClick].frame < frame) ++nextClick;
  for (; nextClick < r.clicks.size() && r.clicks[nextClick].frame == frame; ++nextClick)
    in.clicks.push_back(r.clicks[nextClick].click);
}

bool ReplayPlayer::start(const Replay& r, World& w) {
  // The player keeps only a pointer, so r must outlive its steps.
  replay_ = &r;
  verdict_ = ReplayVerdict{};
  nextClick_ = 0;
  frame_ = 0;
  done_ = false;
  Events startEvents;
  if (!startReplayWorld(r, w, startEvents)) {
    verdict_.reason = "its map cannot be loaded";
    done_ = true;
    return false;
  }
  // A replay with no frames is judged at once against its recorded result.
  if (r.frames() == 0) finish(w);
  return true;
}

void ReplayPlayer::diverge(size_t frame, std::string reason) {
  verdict_.frame = frame;
  verdict_.reason = std::move(reason);
  done_ = true;
}

bool ReplayPlayer::step(World& w, const FrameObserver& observe) {
  if (done_ || !replay_) return false;
  const Replay& r = *replay_;
  const size_t f = frame_;
  replayFrameInput(r, f, nextClick_, input_);
  stepFrame(w, input_, result_);
  for (const Event& e : result_.events)
    if (e.type == EventType::Release) ++verdict_.run.released;
  ++verdict_.run.frames;
  verdict_.run.end = result_.end;
  ++frame_;
  if (observe) observe(static_cast<int>(f), input_, result_);
  // After frame f the check is compared when f + 1 is a multiple of the interval: the first time
  // is after frame interval - 1, against checks[0]. The reader guarantees frames / interval
  // checks, so the index exists.
  if ((f + 1) % kReplayCheckInterval == 0 && worldCheck(w) != r.checks[(f + 1) / kReplayCheckInterval - 1]) {
    diverge(f, "the world differs from the recording's check");
  } else if (result_.end != LevelEnd::None && f + 1 < r.frames()) {
    diverge(f, std::string("the level was ") + (result_.end == LevelEnd::Won ? "won" : "lost") +
                   " before the recording ended");
  } else if (frame_ == r.frames()) {
    finish(w);
  }
  return !done_;
}

void ReplayPlayer::finish(const World& w) {
  // Compares the kind of ending first, then escaped, dead and score. The first mismatch is
  // reported at the last frame.
  const Replay& r = *replay_;
  done_ = true;
  const size_t last = r.frames() == 0 ? 0 : r.frames() - 1;
  const ReplayEnd ended = verdict_.run.end == LevelEnd::Won    ? ReplayEnd::Won
                          : verdict_.run.end == LevelEnd::Lost ? ReplayEnd::Lost
                                                               : ReplayEnd::Left;
  if (ended != r.result.end)
    return diverge(last, std::string("the run ended ") + (ended == ReplayEnd::Left ? "running" : replayEndName(ended)) +
                             ", recorded " + replayEndName(r.result.end));
  const auto differs = [&](const char* what, long long got, long long recorded) {
    diverge(last, std::string(what) + " " + std::to_string(got) + ", recorded " + std::to_string(recorded));
  };
  if (w.escapedCount != r.result.escaped) return differs("escaped", w.escapedCount, r.result.escaped);
  if (w.deadCount != r.result.dead) return differs("dead", w.deadCount, r.result.dead);
  if (w.score != r.result.score) return differs("score", w.score, r.result.score);
  verdict_.reproduced = true;
}

ReplayVerdict playReplay(const Replay& r, World& w, const FrameObserver& observe) {
  ReplayPlayer player;
  // The loop has no body because step does the work and returns false once done.
  if (player.start(r, w))
    while (player.step(w, observe)) {
    }
  return player.verdict();
}

std::string replayDivergence(const ReplayVerdict& verdict) {
  return "replay diverges at frame " + std::to_string(verdict.frame) + ": " + verdict.reason;
}

// ---- taking over -------------------------------------------------------------------

size_t lastTakeOverFrame(const Replay& r) {
  // A won or lost run ended on its last frame, so it can be taken over at that frame at the
  // latest. A run that was left can be taken over after all of its frames.
  if (r.result.end == ReplayEnd::Left || r.frames() == 0) return r.frames();
  return r.frames() - 1;
}

bool takeOverReplay(const Replay& r, const TakeOver& how, const InputSource& rest, World& w, TakeOverRun& out,
                    std::string& error, const FrameObserver& observe) {
  out = TakeOverRun{};
  error.clear();
  if (how.fps < 1) {
    error = "the frame rate must be 1 or more";
    return false;
  }
  if (how.frame > lastTakeOverFrame(r)) {
    error = "frame " + std::to_string(how.frame) + " is past the last frame the replay can be taken over at (" +
            std::to_string(lastTakeOverFrame(r)) + ")";
    return false;
  }
  ReplayPlayer player;
  if (!player.start(r, w)) {
    error = "the replay's map cannot be loaded";
    return false;
  }
  // Replays the frames before the take-over; step returning false stops early.
  while (player.frame() < how.frame && player.step(w, observe)) {
  }
  // Stopping short of the frame, or at it with the run not as recorded, is a replay that
  // left its recording (every frame before the take-over must be the recording's).
  if (player.frame() < how.frame || (player.done() && !player.verdict().reproduced)) {
    error = replayDivergence(player.verdict());
    return false;
  }
  out.run = player.verdict().run;
  // The end is cleared because new frames follow.
  out.run.end = LevelEnd::None;

  ReplayRecorder recorder;
  if (!recorder.resume(replayPrefix(r, how.frame))) {
    error = "the replay's frames before the take-over do not fit together";
    return false;
  }
  // The new frames keep the rate's own schedule from the level start (frame 0 at the start's
  // clock, as every headless run), moved to go on from the last replayed frame's clock. So
  // the steps are whole milliseconds that add up to the rate, and a run recorded at that
  // rate, taken over with its own later clicks, comes out the same clock for clock.
  const size_t base = how.frame;
  // Example: fps 50, take-over at frame 10, r.clock[9] = 10190. scheduledBefore is 9 x 1000 / 50 =
  // 180, so the schedule starts at 10010. New frame 0 is frame 10 of the schedule, giving 10010 +
  // 200 = 10210, a step of 20 ms.
  const uint32_t fromMs = base == 0 ? r.start.startMs : r.clock[base - 1];
  const uint32_t scheduledBefore =
      base == 0 ? 0 : static_cast<uint32_t>(static_cast<int64_t>(base - 1) * 1000 / how.fps);
  std::optional<Replay> done;
  const HeadlessRun more = runHeadless(
      w, how.maxFrames,
      [&](int frame, const World& world, FrameInput& in) {
        // The fixed-rate clock gets the frame number counted from the level start, and the
        // source's clicks come after it.
        fixedRateClock(fromMs - scheduledBefore, how.fps, static_cast<int>(base) + frame, in);
        in.paused = false;
        if (rest) rest(frame, world, in);
      },
      [&](int frame, const FrameInput& in, const FrameResult& result) {
        if (observe) observe(static_cast<int>(base) + frame, in, result);
        // The recorder closes by itself on a win or loss; otherwise it is closed below as a run
        // left running.
        if (auto ended = recorder.step(in, result, w)) done = std::move(ended);
      });
  // done is still empty after this only when the recorder dropped the run for outgrowing a
  // replay's limits or for a time scale it refuses.
  if (!done) done = recorder.end(w);
  if (!done) {
    error = "the run is longer than a replay holds";
    return false;
  }
  out.run.frames += more.frames;
  out.run.released += more.released;
  out.run.end = more.end;
  out.replay = std::move(*done);
  return true;
}

// ---- bundles ----------------------------------------------------------------------

std::vector<uint8_t> encodeReplayBundle(const std::vector<std::vector<uint8_t>>& replays) {
  std::vector<uint8_t> out;
  common::ByteWriter w(out);
  // Layout: magic, version, the count, then for each replay its length as 32 bits followed by its
  // bytes. The replays are stored as given, with no compression of their own.
  w.writeBytes(kBundleMagic, sizeof kBundleMagic);
  w.writeU16(kBundleVersion);
  w.writeU32(static_cast<uint32_t>(replays.size()));
  for (const auto& r : replays) {
    w.writeU32(static_cast<uint32_t>(r.size()));
    w.writeBytes(r.data(), r.size());
  }
  return out;
}

bool decodeReplayBundle(std::span<const uint8_t> bundle, size_t maxReplays,
                        std::vector<std::span<const uint8_t>>& replays, std::string& error) {
  replays.clear();
  common::ByteReader r(bundle);
  char magic[sizeof kBundleMagic];
  if (!r.readBytes(magic, sizeof magic) || std::memcmp(magic, kBundleMagic, sizeof magic) != 0) {
    error = "not a replay bundle";
    return false;
  }
  const auto version = r.readU16();
  const auto count = r.readU32();
  if (!version || !count) {
    error = "replay bundle cut short";
    return false;
  }
  if (*version != kBundleVersion) {
    error = "replay bundle version " + std::to_string(*version) + " is not supported";
    return false;
  }
  // The count is refused before any replay is read.
  if (*count > maxReplays) {
    error = "replay bundle holds " + std::to_string(*count) + " replays (at most " + std::to_string(maxReplays) + ")";
    return false;
  }
  for (uint32_t i = 0; i < *count; ++i) {
    const auto length = r.readU32();
    // A missing length or a replay longer than the bytes left both count as cut short. The spans
    // point into bundle, so they are valid only while it lives.
    const auto bytes = length ? r.readSpan(*length) : std::nullopt;
    if (!bytes) {
      replays.clear();
      error = "replay bundle cut short in replay " + std::to_string(i + 1);
      return false;
    }
    replays.push_back(*bytes);
  }
  // Trailing bytes refuse the whole bundle, and the list is emptied.
  if (!r.atEnd()) {
    replays.clear();
    error = "replay bundle has data after its last replay";
    return false;
  }
  return true;
}

}  // namespace gameplay

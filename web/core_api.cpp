// The game's rules for the browser: a small C interface over the core's replay player,
// compiled to WebAssembly by scripts/web-build. The page hands over a replay file, steps
// it and reads the world back as numbers; every rule is the core's own.
#include <algorithm>
#include <iterator>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gameplay/headless.h"
#include "gameplay/replay.h"
#include "gameplay/world.h"
#include "levelfiles/arrows.h"
#include "levelfiles/map_format.h"

namespace {

// The world as kv_world lays it out, in 32-bit numbers: a header, the 625 cells (x outer,
// y inner, as the map file), then per convict its fields. These tables are the one
// description of it: kv_layout hands them to the page, which reads every offset and bit
// from there, so a field added or moved here needs no change on the page's side.
enum Header : int {
  kFrame, kFrames, kDone, kReproduced, kReleased, kJail, kWalking, kEscaped, kDead, kTarget, kScore,
  kElapsedMs, kDifficulty, kCampaignLevel, kConvictsPerCar, kBanner, kHeaderFields
};
constexpr const char* kHeaderNames[] = {
    "frame", "frames", "done", "reproduced", "released", "jail", "walking", "escaped", "dead", "target", "score",
    "elapsed", "difficulty", "level", "convictsPerCar", "banner"};
static_assert(std::size(kHeaderNames) == kHeaderFields);
constexpr int kHeaderSize = 16;  // the cells start here
static_assert(kHeaderFields <= kHeaderSize);

// Per convict: its last placement in cells (the game's units are 1.5 a cell), in
// thousandths, its colour, alpha, whether alive, and its body's angle.
enum ConvictField : int { kConvictX, kConvictY, kConvictColour, kConvictAlpha, kConvictAlive, kConvictAngle, kConvictFields };
constexpr const char* kConvictNames[] = {"x", "y", "colour", "alpha", "alive", "angle"};
static_assert(std::size(kConvictNames) == kConvictFields);

// Per click of kv_clicks.
enum ClickField : int { kClickFrame, kClickX, kClickY, kClickForward, kClickFields };
constexpr const char* kClickNames[] = {"frame", "x", "y", "forward"};
static_assert(std::size(kClickNames) == kClickFields);

// A cell's number: each field's lowest bit and width.
enum CellField : int { kFloor, kWall, kArrow, kCar, kColour, kHeading, kArrowKind, kHeadings, kCellFields };
struct BitField {
  const char* name;
  int shift, bits;
};
constexpr BitField kCellBits[] = {{"floor", 0, 1},   {"wall", 1, 1},    {"arrow", 2, 1}, {"car", 3, 1},
                                  {"colour", 4, 3},  {"heading", 8, 8}, {"kind", 16, 8},
                                  {"headings", 24, 4}};  // the headings the arrow can take in play
static_assert(std::size(kCellBits) == kCellFields);
static_assert([] {
  uint32_t used = 0;
  for (const BitField& f : kCellBits) {
    const uint32_t mask = ((1u << f.bits) - 1u) << f.shift;
    if (f.shift + f.bits > 31 || (used & mask) != 0) return false;
    used |= mask;
  }
  return true;
}(), "cell fields overlap or reach the sign bit");

int32_t packCell(const levelfiles::MapCell& c, uint32_t headings) {
  uint32_t values[kCellFields] = {};
  values[kFloor] = c.floor ? 1 : 0;
  values[kWall] = c.wall ? 1 : 0;
  values[kArrow] = c.arrow ? 1 : 0;
  values[kCar] = c.car ? 1 : 0;
  values[kColour] = std::min<uint8_t>(c.colour, 7);
  values[kHeading] = c.heading;
  values[kArrowKind] = c.arrowKind;
  values[kHeadings] = headings;
  uint32_t packed = 0;
  for (int i = 0; i < kCellFields; ++i)
    packed |= (values[i] & ((1u << kCellBits[i].bits) - 1u)) << kCellBits[i].shift;
  return static_cast<int32_t>(packed);
}

// The layout as JSON, for the page to read once at its start.
std::string layoutJson() {
  const auto names = [](const char* const* list, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? ",\"" : "\"") + std::string(list[i]) + "\":" + std::to_string(i);
    return out;
  };
  std::string cell;
  for (int i = 0; i < kCellFields; ++i)
    cell += (i ? ",\"" : "\"") + std::string(kCellBits[i].name) + "\":[" + std::to_string(kCellBits[i].shift) + "," +
            std::to_string(kCellBits[i].bits) + "]";
  return "{\"grid\":" + std::to_string(levelfiles::kGridSize) + ",\"cells\":" + std::to_string(kHeaderSize) +
         ",\"convicts\":" + std::to_string(kHeaderSize + levelfiles::kCellCount) +
         ",\"header\":{" + names(kHeaderNames, kHeaderFields) + "}" +
         ",\"convict\":{\"size\":" + std::to_string(kConvictFields) + "," + names(kConvictNames, kConvictFields) + "}" +
         ",\"click\":{\"size\":" + std::to_string(kClickFields) + "," + names(kClickNames, kClickFields) + "}" +
         ",\"cell\":{" + cell + "}}";
}

struct Viewer {
  std::vector<uint8_t> file;
  std::vector<std::span<const uint8_t>> replays;  // the file's replays (one, or a bundle's)
  gameplay::Replay replay;
  gameplay::World world;
  gameplay::ReplayPlayer player;
  std::vector<uint32_t> headings;  // per cell, bit h: the arrow can point in heading h
  std::vector<int32_t> snapshot;
  std::vector<int32_t> clicks;
  std::string text;
  std::string error;
  bool loaded = false;
};

Viewer& viewer() {
  static Viewer v;
  return v;
}

const char* keep(std::string text) {
  Viewer& v = viewer();
  v.text = std::move(text);
  return v.text.c_str();
}

bool restart() {
  Viewer& v = viewer();
  if (!v.loaded) return false;
  if (!v.player.start(v.replay, v.world)) {
    v.error = gameplay::replayDivergence(v.player.verdict());
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

int kv_select(int index);

// A buffer of size bytes for the caller to fill with a replay file before kv_load.
uint8_t* kv_buffer(int size) {
  Viewer& v = viewer();
  v.file.assign(static_cast<size_t>(std::max(size, 0)), 0);
  return v.file.data();
}

// Reads the replay or replay bundle in the buffer: 0 when it holds at least one replay,
// 1 when not (kv_error says why). The first replay is then selected.
int kv_load() {
  Viewer& v = viewer();
  v.loaded = false;
  v.error.clear();
  v.replays.clear();
  const std::span<const uint8_t> file(v.file);
  if (file.size() >= sizeof gameplay::kBundleMagic &&
      std::equal(file.begin(), file.begin() + sizeof gameplay::kBundleMagic, gameplay::kBundleMagic)) {
    if (!gameplay::decodeReplayBundle(file, gameplay::kMaxBundleReplays, v.replays, v.error)) return 1;
    if (v.replays.empty()) {
      v.error = "the bundle holds no replay";
      return 1;
    }
  } else {
    v.replays.push_back(file);
  }
  return kv_select(0);
}

// How many replays the loaded file holds.
int kv_replay_count() { return static_cast<int>(viewer().replays.size()); }

// Decodes replay index of the loaded file and puts its starting world in place: 0 when it
// can be played, 1 when not (kv_error says why).
int kv_select(int index) {
  Viewer& v = viewer();
  v.loaded = false;
  v.error.clear();
  if (index < 0 || static_cast<size_t>(index) >= v.replays.size()) {
    v.error = "no replay " + std::to_string(index + 1) + " in the file";
    return 1;
  }
  if (!gameplay::decodeReplay(v.replays[static_cast<size_t>(index)], v.replay, v.error)) return 1;
  v.loaded = true;
  v.clicks.clear();
  for (const gameplay::ReplayClick& c : v.replay.clicks) {
    int32_t fields[kClickFields];
    fields[kClickFrame] = static_cast<int32_t>(c.frame);
    fields[kClickX] = c.click.x;
    fields[kClickY] = c.click.y;
    fields[kClickForward] = c.click.forward ? 1 : 0;
    v.clicks.insert(v.clicks.end(), std::begin(fields), std::end(fields));
  }
  if (!restart()) {
    v.loaded = false;
    return 1;
  }
  v.headings.assign(levelfiles::kCellCount, 0);
  for (int i = 0; i < levelfiles::kCellCount; ++i)
    for (int h : levelfiles::playHeadings(v.world.map.cells[i]))
      if (h >= 0 && h < 4) v.headings[i] |= 1u << h;
  return 0;
}

const char* kv_error() { return viewer().error.c_str(); }

// Back to the replay's starting world; 0 when done.
int kv_restart() { return restart() ? 0 : 1; }

// Steps up to count frames; returns how many were stepped (fewer once the run is over).
int kv_step(int count) {
  Viewer& v = viewer();
  if (!v.loaded) return 0;
  int n = 0;
  while (n < count && !v.player.done()) {
    v.player.step(v.world);
    ++n;
  }
  return n;
}

// Milliseconds of the replay's clock from the level start to the end of frame count
// frames (0 for none); the viewer paces its playing by it.
int kv_elapsed_at(int count) {
  const Viewer& v = viewer();
  if (count <= 0 || v.replay.clock.empty()) return 0;
  const size_t i = std::min(static_cast<size_t>(count), v.replay.clock.size()) - 1;
  return static_cast<int>(v.replay.clock[i] - v.replay.start.startMs);
}

int kv_frame() { return static_cast<int>(viewer().player.frame()); }
int kv_frames() { return static_cast<int>(viewer().replay.frames()); }
int kv_done() { return viewer().player.done() ? 1 : 0; }
int kv_reproduced() { return viewer().player.verdict().reproduced ? 1 : 0; }

// The run's result line as korvana-sim prints it (the run so far while it plays).
const char* kv_result_line() {
  const Viewer& v = viewer();
  return keep(gameplay::resultLine(v.player.verdict().run, v.world));
}

// "replay diverges at frame N: ..." once the run left its recording; empty otherwise.
const char* kv_divergence() {
  const Viewer& v = viewer();
  const bool diverged = v.loaded && v.player.done() && !v.player.verdict().reproduced;
  return keep(diverged ? gameplay::replayDivergence(v.player.verdict()) : std::string());
}

// The counters as korvana-sim --counters-at prints them after the frames stepped so far.
const char* kv_counters() {
  const Viewer& v = viewer();
  return keep(gameplay::countersLine(static_cast<int>(v.player.frame()), v.player.verdict().run.released, v.world));
}

const char* kv_level_name() { return keep(viewer().replay.start.levelName); }
int kv_campaign_level() { return viewer().replay.start.campaignLevel; }

// Clicks of the whole replay, kClickFields numbers each: frame, x, y, 1 forward (left) or 0.
int kv_click_count() { return static_cast<int>(viewer().clicks.size() / kClickFields); }
const int32_t* kv_clicks() { return viewer().clicks.data(); }

// The world as it stands; valid until the next call into the module.
const int32_t* kv_world() {
  Viewer& v = viewer();
  const gameplay::World& w = v.world;
  const size_t frame = v.player.frame();
  v.snapshot.assign(kHeaderSize + levelfiles::kCellCount + w.convicts.size() * kConvictFields, 0);
  int32_t* h = v.snapshot.data();
  h[kFrame] = static_cast<int32_t>(frame);
  h[kFrames] = static_cast<int32_t>(v.replay.frames());
  h[kDone] = v.player.done() ? 1 : 0;
  h[kReproduced] = v.player.verdict().reproduced ? 1 : 0;
  h[kReleased] = v.player.verdict().run.released;
  h[kJail] = w.jailCount;
  h[kWalking] = static_cast<int32_t>(w.convicts.size());
  h[kEscaped] = w.escapedCount;
  h[kDead] = w.deadCount;
  h[kTarget] = w.targetCount;
  h[kScore] = w.score;
  h[kElapsedMs] = frame == 0 || v.replay.clock.empty()
                      ? 0
                      : static_cast<int32_t>(v.replay.clock[std::min(frame, v.replay.clock.size()) - 1] -
                                             v.replay.start.startMs);
  h[kDifficulty] = w.difficulty;
  h[kCampaignLevel] = w.campaignLevel;
  h[kConvictsPerCar] = w.map.convictsPerCar;
  h[kBanner] = frame > 0 && frame <= v.replay.clock.size() && v.replay.clock[frame - 1] < w.bannerUntil ? 1 : 0;
  for (int i = 0; i < levelfiles::kCellCount; ++i)
    h[kHeaderSize + i] = packCell(w.map.cells[i], v.headings.empty() ? 0 : v.headings[i]);
  int32_t* c = h + kHeaderSize + levelfiles::kCellCount;
  for (const gameplay::Convict& p : w.convicts) {
    c[kConvictX] = static_cast<int32_t>(p.worldX / 1.5f * 1000.0f);
    c[kConvictY] = static_cast<int32_t>(p.worldZ / 1.5f * 1000.0f);
    c[kConvictColour] = p.colour;
    c[kConvictAlpha] = p.alpha;
    c[kConvictAlive] = p.alive;
    c[kConvictAngle] = p.bodyAngle;
    c += kConvictFields;
  }
  return v.snapshot.data();
}

int kv_world_size() { return static_cast<int>(viewer().snapshot.size()); }

// Where kv_world and kv_clicks put each number, as JSON: {"grid", "cells" and "convicts"
// (where the cells and the convicts start), "header": name to index, "convict" and
// "click": their "size" and name to index, "cell": name to [lowest bit, width]}.
const char* kv_layout() {
  static const std::string layout = layoutJson();
  return layout.c_str();
}

}  // extern "C"

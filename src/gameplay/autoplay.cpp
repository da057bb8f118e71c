#include "gameplay/autoplay.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "gameplay/rules.h"
#include "levelfiles/arrows.h"

namespace gameplay {
namespace {

using levelfiles::MapCell;

// Updates one walk between two decisions may take before it counts as endless.
constexpr int kMaxSegmentFrames = 200000;

// Everything of a convict that decides where it walks (its looks do not).
struct StateKey {
  int16_t x, y, prevX, prevY, dx, dy;
  int16_t colour;
  int16_t heading;  // heading tried at the decision, -1 for none
  uint64_t progressBits;
  // A turn under way: the walk's states within one step differ only in these.
  uint32_t turnAngleBits, turnBaseBits;
  uint8_t turning, turnDecreasing, alive;
  bool operator==(const StateKey&) const = default;
};

struct StateKeyHash {
  size_t operator()(const StateKey& k) const {
    uint64_t h = k.progressBits * 0x9E3779B97F4A7C15ull;
    for (int16_t v : {k.x, k.y, k.prevX, k.prevY, k.dx, k.dy, k.colour, k.heading})
      h = (h ^ static_cast<uint16_t>(v)) * 0x100000001B3ull;
    h = (h ^ k.turnAngleBits ^ (uint64_t{k.turnBaseBits} << 32)) * 0x100000001B3ull;
    h = (h ^ k.turning ^ (k.turnDecreasing << 1) ^ (k.alive << 2)) * 0x100000001B3ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

StateKey keyOf(const Convict& c, int heading) {
  StateKey k{};
  k.x = c.x;
  k.y = c.y;
  k.prevX = c.prevX;
  k.prevY = c.prevY;
  k.dx = c.dx;
  k.dy = c.dy;
  k.colour = c.colour;
  k.heading = static_cast<int16_t>(heading);
  std::memcpy(&k.progressBits, &c.progress, sizeof k.progressBits);
  std::memcpy(&k.turnAngleBits, &c.turnAngle, sizeof k.turnAngleBits);
  std::memcpy(&k.turnBaseBits, &c.turnBase, sizeof k.turnBaseBits);
  k.turning = c.turning;
  k.turnDecreasing = c.turnDecreasing;
  k.alive = c.alive;
  return k;
}

enum class Outcome : uint8_t { Decision, Escape, Death, Endless };

// A walk from one state to the next point where an arrow's heading is read, or to its end.
struct Segment {
  Outcome outcome = Outcome::Endless;
  int frames = 0;
  Convict end;  // the state before the update that reads the arrow
};

bool turnable(const MapCell& c, int x, int y) {
  return c.arrow && c.arrowKind <= 9 && !(x == 0 && y == 0);
}

// Fewest clicks from one heading to another (empty when equal or out of reach).
std::vector<bool> clicksBetween(const MapCell& cell, uint8_t target) {
  struct Node {
    uint8_t heading;
    std::vector<bool> path;
  };
  std::vector<Node> frontier{{cell.heading, {}}};
  bool seen[256] = {};
  seen[cell.heading] = true;
  while (!frontier.empty()) {
    std::vector<Node> next;
    for (const Node& n : frontier) {
      if (n.heading == target) return n.path;
      for (bool forward : {true, false}) {
        MapCell probe = cell;
        probe.heading = n.heading;
        levelfiles::turnArrow(probe, forward);
        if (seen[probe.heading]) continue;
        seen[probe.heading] = true;
        Node m{probe.heading, n.path};
        m.path.push_back(forward);
        next.push_back(std::move(m));
      }
    }
    frontier = std::move(next);
  }
  return {};
}

}  // namespace

struct AutoPlayer::Planner {
  World scratch;  // the map's cells; a tried heading is set only for the update that reads it
  float s = 1.0f;
  std::vector<uint8_t> signature;  // geometry and rate the cache was built for
  std::unordered_map<StateKey, Segment, StateKeyHash> edges;
  // Every state a walk passed through, with what is left of that walk from there: a
  // convict walking on meets its own states again frame after frame, and a state met once
  // is never walked twice (a ring is walked once, not once per convict per frame).
  struct Through {
    Outcome outcome;
    int framesLeft;
    Convict end;
  };
  std::unordered_map<StateKey, Through, StateKeyHash> through;
  uint64_t walks = 0;
  std::function<bool()> interrupt;
  bool interrupted = false;
  uint32_t sinceAsked = 0;

  // Asks the interrupt now and then; once it said stop, planning stays stopped.
  bool stopNow() {
    if (interrupted) return true;
    if (!interrupt || ++sinceAsked < 4096) return false;
    sinceAsked = 0;
    interrupted = interrupt();
    return interrupted;
  }

  void sync(const World& w, float timeScale) {
    std::vector<uint8_t> sig;
    sig.reserve(levelfiles::kCellCount * 6 + sizeof(float));
    for (const MapCell& c : w.map.cells)
      for (uint8_t b : {c.floor, c.wall, c.arrow, c.car, c.colour, c.arrowKind}) sig.push_back(b);
    uint8_t scale[sizeof(float)];
    std::memcpy(scale, &timeScale, sizeof scale);
    sig.insert(sig.end(), scale, scale + sizeof scale);
    if (sig != signature) {
      signature = std::move(sig);
      edges.clear();
      through.clear();
    }
    s = timeScale;
    scratch.map.cells = w.map.cells;
  }

  // What the next update will do with this convict, as far as planning cares.
  bool classify(const Convict& c, Outcome& out) const {
    const levelfiles::MapData& m = scratch.map;
    if (!c.alive) {
      out = Outcome::Death;
      return true;
    }
    const MapCell& ahead = cellAt(m, c.x + c.dx, c.y + c.dy);
    if (ahead.car && ahead.colour == c.colour) {
      out = Outcome::Escape;
      return true;
    }
    const MapCell& front = cellAt(m, c.prevX + c.dx, c.prevY + c.dy);
    if (front.car && front.colour != c.colour) {
      out = Outcome::Death;
      return true;
    }
    if (c.turning) return false;
    double p = c.progress;
    p += s;  // the same arithmetic as the rule's window test
    if (cellAt(m, c.x, c.y).arrow && p >= 15.0 && p <= 15.0 + 3.0 * s) {
      out = Outcome::Decision;
      return true;
    }
    return false;
  }

  // Walks c on; with heading >= 0 the first update reads that heading in c's cell. An
  // interrupted walk ends Endless and is not remembered.
  Segment walk(Convict c, int heading) {
    Segment seg;
    if (heading >= 0) {
      MapCell& cell = scratch.map.at(c.x, c.y);
      const uint8_t kept = cell.heading;
      cell.heading = static_cast<uint8_t>(heading);
      updateConvict(scratch, c, s);
      cell.heading = kept;
      seg.frames = 1;
    }
    constexpr size_t kMaxRemembered = size_t(1) << 21;
    if (through.size() > kMaxRemembered) through.clear();
    std::vector<std::pair<StateKey, int>> passed;  // states met, at the frame met
    std::unordered_set<StateKey, StateKeyHash> steps;
    auto finish = [&](Outcome out, const Convict& end, int tailFrames) {
      seg.outcome = out;
      seg.end = end;
      seg.frames += tailFrames;
      if (!interrupted)
        for (const auto& [key, frame] : passed) through.emplace(key, Through{out, seg.frames - frame, end});
      return seg;
    };
    while (seg.frames < kMaxSegmentFrames) {
      const StateKey here = keyOf(c, -1);
      if (auto known = through.find(here); known != through.end()) {
        const Through t = known->second;
        return finish(t.outcome, t.end, t.framesLeft);
      }
      passed.emplace_back(here, seg.frames);
      Outcome out;
      if (classify(c, out)) return finish(out, c, 0);
      if (stopNow()) return finish(Outcome::Endless, c, 0);
      const double before = c.progress;
      updateConvict(scratch, c, s);
      ++seg.frames;
      // A step restarts progress; the same step twice without a decision is a loop.
      if (c.progress < before && !steps.insert(keyOf(c, -1)).second) break;
    }
    return finish(Outcome::Endless, c, 0);
  }

  Segment edge(const Convict& c, int heading) {
    const StateKey key = keyOf(c, heading);
    auto it = edges.find(key);
    if (it != edges.end()) return it->second;
    Segment seg = walk(c, heading);
    ++walks;
    if (!interrupted) edges.emplace(key, seg);
    return seg;
  }

  std::vector<uint8_t> headingsAt(int x, int y) const {
    const MapCell& cell = scratch.map.at(x, y);
    std::vector<uint8_t> out{cell.heading};
    if (!turnable(cell, x, y)) return out;
    for (size_t i = 0; i < out.size(); ++i)
      for (bool forward : {true, false}) {
        MapCell probe = cell;
        probe.heading = out[i];
        levelfiles::turnArrow(probe, forward);
        if (std::find(out.begin(), out.end(), probe.heading) == out.end()) out.push_back(probe.heading);
      }
    return out;
  }
};

AutoPlayer::AutoPlayer() : planner_(std::make_unique<Planner>()) {}
AutoPlayer::~AutoPlayer() = default;

uint64_t AutoPlayer::walksSimulated() const { return planner_->walks; }

void AutoPlayer::setInterrupt(std::function<bool()> interrupt) { planner_->interrupt = std::move(interrupt); }

bool AutoPlayer::interrupted() const { return planner_->interrupted; }

std::vector<ArrowClick> AutoPlayer::decide(const World& world, float timeScale) {
  Planner& p = *planner_;
  p.sync(world, timeScale);

  struct Need {
    int frame;
    uint8_t heading;
  };
  // Per arrow cell and frame of reading: the heading a planned convict needs.
  std::unordered_map<int64_t, uint8_t> reserved;
  std::unordered_map<int, Need> earliest;
  auto slot = [](int cell, int frame) { return (int64_t{frame} << 16) | cell; };

  for (const Convict& live : world.convicts) {
    if (p.interrupted) return {};
    if (!live.alive) continue;
    const Segment first = p.walk(live, -1);
    if (first.outcome != Outcome::Decision) continue;

    // Earliest arrival over decision states; edges are the cached walks per heading.
    struct Node {
      Convict state;
      int time;
      int parent;
      uint8_t heading;  // heading taken at the parent's decision to get here
    };
    std::vector<Node> nodes{{first.end, first.frames, -1, 0}};
    std::unordered_map<StateKey, int, StateKeyHash> index{{keyOf(first.end, -1), 0}};
    // Time, order of pushing, node (-1 - node for an escape reached from it). Among equal
    // times the first pushed wins: headings are tried from the arrow's present one, so a
    // tie keeps the plan of the frame before instead of turning the arrow to and fro.
    using Entry = std::tuple<int, int, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    int pushes = 0;
    auto enqueue = [&](int time, int id) { queue.push({time, pushes++, id}); };
    enqueue(first.frames, 0);
    std::vector<int> escapeHeading;  // per node, heading that escapes from it
    escapeHeading.assign(1, -1);
    int goal = -1;
    while (!queue.empty()) {
      const auto [time, order, id] = queue.top();
      queue.pop();
      if (id < 0) {
        goal = -1 - id;
        break;
      }
      if (time > nodes[id].time) continue;
      const Convict at = nodes[id].state;
      const int cell = levelfiles::cellIndex(at.x, at.y);
      for (uint8_t h : p.headingsAt(at.x, at.y)) {
        const auto r = reserved.find(slot(cell, time));
        if (r != reserved.end() && r->second != h) continue;
        const Segment seg = p.edge(at, h);
        if (p.interrupted) return {};
        const int arrival = time + seg.frames;
        if (seg.outcome == Outcome::Escape) {
          if (escapeHeading[id] < 0) {
            escapeHeading[id] = h;
            enqueue(arrival, -1 - id);
          }
        } else if (seg.outcome == Outcome::Decision) {
          const StateKey key = keyOf(seg.end, -1);
          auto found = index.find(key);
          if (found == index.end()) {
            found = index.emplace(key, static_cast<int>(nodes.size())).first;
            nodes.push_back({seg.end, arrival, id, h});
            escapeHeading.push_back(-1);
            enqueue(arrival, found->second);
          } else if (arrival < nodes[found->second].time) {
            nodes[found->second].time = arrival;
            nodes[found->second].parent = id;
            nodes[found->second].heading = h;
            enqueue(arrival, found->second);
          }
        }
      }
    }
    if (goal < 0) continue;  // no route to its colour: nothing to reserve

    // Reserve every decision on the route at the frame its heading is read.
    int id = goal;
    uint8_t heading = static_cast<uint8_t>(escapeHeading[goal]);
    while (id >= 0) {
      const Node& n = nodes[id];
      const int cell = levelfiles::cellIndex(n.state.x, n.state.y);
      reserved[slot(cell, n.time)] = heading;
      auto e = earliest.find(cell);
      if (e == earliest.end() || n.time < e->second.frame) earliest[cell] = {n.time, heading};
      heading = n.heading;
      id = n.parent;
    }
  }

  std::vector<ArrowClick> clicks;
  std::vector<int> cells;
  for (const auto& [cell, need] : earliest) cells.push_back(cell);
  std::sort(cells.begin(), cells.end());
  for (int cell : cells) {
    const int x = cell / levelfiles::kGridSize, y = cell % levelfiles::kGridSize;
    const MapCell& live = world.map.at(x, y);
    if (!turnable(live, x, y) || live.heading == earliest[cell].heading) continue;
    for (bool forward : clicksBetween(live, earliest[cell].heading)) clicks.push_back({x, y, forward});
  }
  return clicks;
}

}  // namespace gameplay

// Writes a winning clicks file for one map: the built-in player plays it headless at
// hard difficulty, exactly as korvana-sim runs a map (start clock 10000 ms, 70 frames
// per second, default seed), and each click that turned an arrow is printed as
// a line of the clicks file (docs/clicks-format.md). korvana-sim --clicks replays them.
#include <cstdio>
#include <string>

#include "gameplay/autoplay.h"
#include "gameplay/clicks_file.h"
#include "gameplay/headless.h"
#include "levelfiles/map_file.h"

namespace content {

// Returns false when the map cannot be loaded or the player does not win it.
bool solveMap(const std::string& mapPath, int dyingFrames, std::string& clicksOut) {
  constexpr uint32_t kStartMs = 10000;
  constexpr int kFps = 70, kMaxFrames = 200000;
  gameplay::World w;
  if (!levelfiles::loadLevelMap(mapPath, w.map)) return false;
  gameplay::HeadlessStart start;
  start.startMs = kStartMs;
  start.difficulty = 3;
  start.dyingFrames = dyingFrames;
  gameplay::Events events;
  gameplay::startHeadlessLevel(w, start, events);
  gameplay::AutoPlayer player;
  const auto input = [&](int frame, const gameplay::World& world, gameplay::FrameInput& in) {
    gameplay::fixedRateClock(kStartMs, kFps, frame, in);
    for (const gameplay::ArrowClick& c : player.decide(world, in.timeScale)) in.clicks.push_back({c.x, c.y, c.forward});
  };
  const auto record = [&](int frame, const gameplay::FrameInput&, const gameplay::FrameResult& result) {
    for (const gameplay::Event& e : result.events) {
      if (e.type != gameplay::EventType::ArrowTurned) continue;
      clicksOut += gameplay::formatClickLine({static_cast<uint32_t>(frame), {e.cellX, e.cellY, e.forward}});
    }
  };
  return gameplay::runHeadless(w, kMaxFrames, input, record).end == gameplay::LevelEnd::Won;
}

}  // namespace content

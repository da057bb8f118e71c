// Writes a winning clicks file for one map: the built-in player plays it headless at
// hard difficulty, exactly as korvana-sim runs a map (start clock 10000 ms, 70 frames
// per second, default seed), and each click it makes is printed as
// "<frame> <x> <y> left|right". korvana-sim --clicks replays them.
#include <cstdio>
#include <string>

#include "gameplay/autoplay.h"
#include "gameplay/level_flow.h"
#include "gameplay/rules.h"
#include "levelfiles/map_file.h"

namespace content {

// Returns false when the map cannot be loaded or the player does not win it.
bool solveMap(const std::string& mapPath, int dyingFrames, std::string& clicksOut) {
  constexpr uint32_t kStartMs = 10000;
  constexpr int kFps = 70, kMaxFrames = 200000;
  gameplay::World w;
  w.difficulty = 3;
  w.campaignLevel = 1;
  w.runningFrames = 12;
  w.dyingFrames = dyingFrames;
  w.bannerUntil = kStartMs + gameplay::kStartBannerMs;
  gameplay::resetLevelView(w);
  if (!levelfiles::loadLevelMap(mapPath, w.map)) return false;
  gameplay::Events events;
  gameplay::startLoadedLevel(w, "Level 1", kStartMs, events);
  gameplay::AutoPlayer player;
  gameplay::LevelEnd end = gameplay::LevelEnd::None;
  for (int frame = 0; frame < kMaxFrames && end == gameplay::LevelEnd::None; ++frame) {
    const uint32_t now = kStartMs + static_cast<uint32_t>(int64_t{frame} * 1000 / kFps);
    events.clear();
    for (const gameplay::ArrowClick& c : player.decide(w, 1.0f)) {
      if (gameplay::clickCell(w, c.x, c.y, c.forward, now))
        clicksOut += std::to_string(frame) + " " + std::to_string(c.x) + " " + std::to_string(c.y) +
                     (c.forward ? " left\n" : " right\n");
    }
    gameplay::releaseConvict(w, now, events);
    gameplay::advanceConvicts(w, 1.0f, events);
    end = gameplay::scoreConvicts(w, now, events);
  }
  return end == gameplay::LevelEnd::Won;
}

}  // namespace content

#pragma once
// Small maps written inline for the gameplay tests.
// Legend: '#' wall, '.' floor, 'J' jail floor, ' ' nothing (neither floor nor wall),
// '^' '>' 'v' '<' fixed arrows, '0'..'9' turnable arrows of that kind (heading set apart),
// 'B' 'K' 'G' 'R' 'Y' cars of colour 0..4. Cells not painted are walls.
#include <string>
#include <vector>

#include "levelfiles/map_format.h"

namespace testmaps {

inline levelfiles::MapCell cellFor(char ch) {
  levelfiles::MapCell c;
  c.arrowKind = levelfiles::kNoArrow;
  c.carShift = 1.0f;
  switch (ch) {
    case '#': c.wall = 1; break;
    case '.': case 'J': c.floor = 1; break;
    case ' ': break;
    case '^': c.floor = 1; c.arrow = 1; c.arrowKind = 16; c.heading = 2; break;
    case '>': c.floor = 1; c.arrow = 1; c.arrowKind = 17; c.heading = 3; break;
    case 'v': c.floor = 1; c.arrow = 1; c.arrowKind = 18; c.heading = 0; break;
    case '<': c.floor = 1; c.arrow = 1; c.arrowKind = 19; c.heading = 1; break;
    case 'B': case 'K': case 'G': case 'R': case 'Y': {
      const std::string cars = "BKGRY";
      c.car = 1;
      c.colour = static_cast<uint8_t>(cars.find(ch));
      break;
    }
    default:
      if (ch >= '0' && ch <= '9') {
        c.floor = 1;
        c.arrow = 1;
        c.arrowKind = static_cast<uint8_t>(ch - '0');
      }
      break;
  }
  return c;
}

// A map full of walls with rows painted from (x0, y0): rows[i][j] is cell (x0 + j, y0 + i).
inline levelfiles::MapData makeMap(int x0, int y0, const std::vector<std::string>& rows,
                                   int convictsPerCar = 1, int escapeSpeedMs = 1000) {
  levelfiles::MapData m;
  m.convictsPerCar = convictsPerCar;
  m.escapeSpeedMs = escapeSpeedMs;
  for (auto& c : m.cells) c = cellFor('#');
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t j = 0; j < rows[i].size(); ++j) {
      const int x = x0 + static_cast<int>(j), y = y0 + static_cast<int>(i);
      if (levelfiles::inGrid(x, y)) m.at(x, y) = cellFor(rows[i][j]);
    }
  return m;
}

// A full 25-row map (row y = 0 first), as the level designers write them.
inline levelfiles::MapData makeFullMap(const std::vector<std::string>& rows, int convictsPerCar = 1,
                                       int escapeSpeedMs = 1000) {
  return makeMap(0, 0, rows, convictsPerCar, escapeSpeedMs);
}

}  // namespace testmaps

#include "gameplay/step.h"

namespace testmaps {

struct StampedEvent {
  int frame;
  gameplay::Event event;
};

// Plays frames through the game's step at a fixed rate: clock start + floor(k * 1000 / fps).
// Stops after an ending.
inline std::vector<StampedEvent> playFrames(gameplay::World& w, int fps, int frames, uint32_t startMs = 10000,
                                           gameplay::LevelEnd* end = nullptr) {
  std::vector<StampedEvent> out;
  gameplay::FrameInput input;
  gameplay::FrameResult result;
  for (int k = 0; k < frames; ++k) {
    input.nowMs = startMs + static_cast<uint32_t>(int64_t{k} * 1000 / fps);
    input.timeScale = 70.0f / static_cast<float>(fps);
    gameplay::stepFrame(w, input, result);
    for (auto& x : result.events) out.push_back({k, x});
    if (result.end != gameplay::LevelEnd::None) {
      if (end) *end = result.end;
      break;
    }
  }
  return out;
}

inline int countType(const std::vector<StampedEvent>& evs, gameplay::EventType t) {
  int n = 0;
  for (const auto& e : evs) n += e.event.type == t ? 1 : 0;
  return n;
}

inline const StampedEvent* firstOf(const std::vector<StampedEvent>& evs, gameplay::EventType t) {
  for (const auto& e : evs)
    if (e.event.type == t) return &e;
  return nullptr;
}

}  // namespace testmaps

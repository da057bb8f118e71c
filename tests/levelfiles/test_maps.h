/*
 * Builds predictable MapData values for tests and compresses their serialized bytes with
 * deflateMemory at level 9. Two maps are compared by their serialized bytes, so equality covers
 * everything serialization writes.
 */
#pragma once
// Small maps for the tests, built in memory and compressed as the editor saves them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "levelfiles/map_file.h"

inline levelfiles::MapData sampleMap(int32_t convicts, int32_t speed, size_t wallCount) {
  levelfiles::MapData m;
  m.convictsPerCar = convicts;
  m.escapeSpeedMs = speed;
  for (int i = 0; i < levelfiles::kCellCount; ++i) {
    levelfiles::MapCell& c = m.cells[i];
    c.arrowKind = levelfiles::kNoArrow;
    c.carShift = 1.0f;
    c.floor = i % 3 == 0;
    c.wall = i % 3 == 1;
  }
  for (size_t w = 0; w < wallCount; ++w) {
    levelfiles::WallQuad q;
    float f[23];
    // Wall w gets 23 floats, w * 100 + k + 0.25 for k from 0 to 22, copied into the WallQuad
    // bytewise.
    for (int k = 0; k < 23; ++k) f[k] = float(w) * 100.0f + float(k) + 0.25f;
    std::memcpy(&q, f, sizeof q);
    m.walls.push_back(q);
  }
  return m;
}

inline std::vector<uint8_t> compress(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> z;
  EXPECT_EQ(levelfiles::deflateMemory(raw, z, 9), 0);
  return z;
}

inline bool sameMap(const levelfiles::MapData& a, const levelfiles::MapData& b) {
  return levelfiles::serializeMapData(a) == levelfiles::serializeMapData(b);
}

// The built-in player in the headless frame loop: it wins, and it does not turn an
// arrow to and fro when two routes are equally good.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/autoplay.h"
#include "gameplay/headless.h"
#include "levelfiles/arrows.h"
#include "test_maps.h"

namespace {

// An H: every colour has two cars at the same distance, one on each side.
std::vector<std::string> hRows() {
  std::vector<std::string> rows(25, std::string(25, '#'));
  for (int y = 9; y <= 15; ++y) rows[y][6] = rows[y][18] = '.';
  for (int x = 7; x <= 17; ++x) rows[12][x] = '.';
  for (int y = 13; y <= 22; ++y) rows[y][12] = '.';
  rows[12][6] = rows[12][18] = '5';
  rows[12][12] = '4';
  rows[8][6] = rows[8][18] = 'B';
  rows[16][6] = rows[16][18] = 'R';
  for (int x = 8; x <= 16; ++x) rows[23][x] = rows[24][x] = 'J';
  rows[23][12] = '.';
  return rows;
}

struct Game {
  gameplay::LevelEnd end = gameplay::LevelEnd::None;
  int clicks = 0;
  int convicts = 0;
};

Game playWithAutoplayer(const levelfiles::MapData& map) {
  constexpr uint32_t kStartMs = 10000;
  gameplay::World w;
  w.map = map;
  for (auto& cell : w.map.cells) levelfiles::turnArrow(cell, true);  // the load turn
  gameplay::HeadlessStart start;
  start.startMs = kStartMs;
  start.difficulty = 3;
  gameplay::Events events;
  gameplay::startHeadlessLevel(w, start, events);
  Game g;
  g.convicts = w.jailCount;
  gameplay::AutoPlayer player;
  const auto input = [&](int frame, const gameplay::World& world, gameplay::FrameInput& in) {
    gameplay::fixedRateClock(kStartMs, 70, frame, in);
    for (const gameplay::ArrowClick& c : player.decide(world, in.timeScale)) in.clicks.push_back({c.x, c.y, c.forward});
  };
  const auto count = [&](int, const gameplay::FrameInput&, const gameplay::FrameResult& result) {
    for (const gameplay::Event& e : result.events) g.clicks += e.type == gameplay::EventType::ArrowTurned ? 1 : 0;
  };
  g.end = gameplay::runHeadless(w, 20000, input, count).end;
  return g;
}

TEST(AutoPlayer, EqualRoutesDoNotTurnTheArrowEveryFrame) {
  const Game g = playWithAutoplayer(testmaps::makeFullMap(hRows(), 2, 1000));
  EXPECT_EQ(g.end, gameplay::LevelEnd::Won);
  // Two arrows on every route: at most two clicks per convict.
  EXPECT_LE(g.clicks, 2 * g.convicts);
}

TEST(AutoPlayer, CountsItsPlanning) {
  gameplay::AutoPlayer player;
  EXPECT_EQ(player.walksSimulated(), 0u);
  gameplay::World w;
  w.map = testmaps::makeFullMap(hRows(), 1, 1000);
  w.convicts.push_back(gameplay::makeConvict(12, 25, 12, 24, 0, 0.0));
  player.decide(w, 1.0f);
  const uint64_t first = player.walksSimulated();
  EXPECT_GT(first, 0u);
  // The same question again is answered from what it remembered.
  player.decide(w, 1.0f);
  EXPECT_EQ(player.walksSimulated(), first);
}

}  // namespace

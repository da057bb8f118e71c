// The rules of a level frame by frame: walking, turning, escaping, shooting, releasing,
// scoring and the level-end tests, on small maps written inline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "gameplay/level_flow.h"
#include "gameplay/rules.h"
#include "gameplay/step.h"
#include "test_maps.h"

namespace {

using gameplay::Convict;
using gameplay::EventType;
using gameplay::World;
using testmaps::makeMap;

// Column x = 12: the given cell at y = 2, floor from y = 3 down to the jail at y = 24.
levelfiles::MapData laneTo(char top) {
  std::vector<std::string> rows{std::string(1, top)};
  for (int y = 3; y <= 24; ++y) rows.push_back(".");
  return makeMap(12, 2, rows);
}

// A world whose level never releases or ends by itself: convicts are put in by hand.
World handWorld(const levelfiles::MapData& map) {
  World w;
  w.map = map;
  w.jailCount = 1;
  w.targetCount = 99;
  w.nextReleaseMs = UINT32_MAX;
  return w;
}

float scaleFor(int fps) { return 70.0f / static_cast<float>(fps); }

struct RateCase {
  int fps;
  int frames;
};

class StepFrames : public testing::TestWithParam<RateCase> {};

TEST_P(StepFrames, OneCellTakesThirtyUnitsFromProgressOne) {
  World w = handWorld(laneTo('#'));
  w.convicts.push_back(gameplay::makeConvict(12, 12, 12, 11, 0, 1.0));
  const float s = scaleFor(GetParam().fps);
  int frames = 0;
  while (w.convicts[0].y == 11 && frames < 1000) {
    gameplay::updateConvict(w, w.convicts[0], s);
    ++frames;
  }
  EXPECT_EQ(frames, GetParam().frames);
  EXPECT_EQ(w.convicts[0].y, 10);
  EXPECT_EQ(w.convicts[0].progress, 1.0);
}
INSTANTIATE_TEST_SUITE_P(Rates, StepFrames, testing::Values(RateCase{70, 30}, RateCase{35, 15}, RateCase{140, 59}));

class QuarterTurn : public testing::TestWithParam<RateCase> {};

TEST_P(QuarterTurn, StandsAndTurnsThreeDegreesPerUnit) {
  // Walking up into an arrow at (12, 12) that points left; the cell to the left is open.
  levelfiles::MapData m = laneTo('#');
  m.at(12, 12) = testmaps::cellFor('<');
  m.at(11, 12) = testmaps::cellFor('.');
  World w = handWorld(m);
  w.convicts.push_back(gameplay::makeConvict(12, 13, 12, 12, 0, 1.0));
  const float s = scaleFor(GetParam().fps);
  Convict& c = w.convicts[0];
  int rotating = 0;
  for (int k = 0; k < 400 && c.x == 12; ++k) {
    const float before = c.turnAngle;
    const double progressBefore = c.progress;
    const bool wasTurning = c.turning;
    gameplay::updateConvict(w, c, s);
    if (wasTurning && c.turning && c.turnAngle != before) {
      ++rotating;
      EXPECT_EQ(c.progress, progressBefore);  // stands still while turning
    }
  }
  EXPECT_EQ(rotating, GetParam().frames);
  EXPECT_EQ(c.x, 11);
  EXPECT_EQ(c.y, 12);
  EXPECT_EQ(c.dx, -1);
  EXPECT_EQ(c.dy, 0);
  EXPECT_EQ(c.turning, 0);
}
INSTANTIATE_TEST_SUITE_P(Rates, QuarterTurn, testing::Values(RateCase{70, 30}, RateCase{35, 15}, RateCase{140, 60}));

// A time scale far past any frame's (a damaged replay, a caller that skips the bound)
// ends a turn in one update without converting an angle out of the 16-bit range (the
// sanitizer build stops on such a conversion); the step itself plays at most a second
// per frame.
TEST(QuarterTurn, AHugeTimeScaleStaysWithinTheAngleRange) {
  levelfiles::MapData m = laneTo('#');
  m.at(12, 12) = testmaps::cellFor('<');
  m.at(11, 12) = testmaps::cellFor('.');
  World w = handWorld(m);
  w.convicts.push_back(gameplay::makeConvict(12, 13, 12, 12, 0, 14.5));
  Convict& c = w.convicts[0];
  for (int k = 0; k < 3 && c.x == 12; ++k) gameplay::updateConvict(w, c, 2.0e4f);
  EXPECT_EQ(c.x, 11);
  EXPECT_EQ(c.bodyAngle, 270);  // the step into the new cell sets the walking angle again
  EXPECT_EQ(gameplay::boundedTimeScale(2.0e4f), gameplay::kMaxTimeScale);
  EXPECT_EQ(gameplay::boundedTimeScale(-3.0f), 0.0f);
  EXPECT_EQ(gameplay::boundedTimeScale(std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

TEST(Arrows, TurnOnlyToTheSidesAheadAndBackWalkOn) {
  // Open 5 x 5 square around an arrow at (12, 12); the convict enters from every side
  // with every heading and leaves the arrow cell in the heading's direction when it is a
  // side, straight on otherwise.
  const int dirs[4][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
  for (int d = 0; d < 4; ++d) {
    for (int h = 0; h < 4; ++h) {
      levelfiles::MapData m = makeMap(10, 10, {".....", ".....", "..5..", ".....", "....."});
      m.at(12, 12).heading = static_cast<uint8_t>(h);
      World w = handWorld(m);
      const int dx = dirs[d][0], dy = dirs[d][1];
      w.convicts.push_back(gameplay::makeConvict(12 - dx, 12 - dy, 12, 12, 0, 1.0));
      Convict& c = w.convicts[0];
      for (int k = 0; k < 200 && c.x == 12 && c.y == 12; ++k) gameplay::updateConvict(w, c, 1.0f);
      const bool side = (h - d + 4) % 2 == 1;
      const int ex = side ? dirs[h][0] : dx, ey = side ? dirs[h][1] : dy;
      EXPECT_EQ(c.dx, ex) << "direction " << d << " heading " << h;
      EXPECT_EQ(c.dy, ey) << "direction " << d << " heading " << h;
      EXPECT_EQ(c.x, 12 + ex) << "direction " << d << " heading " << h;
      EXPECT_EQ(c.y, 12 + ey) << "direction " << d << " heading " << h;
    }
  }
}

TEST(Walls, ForkWithoutArrowTakesTheFirstRowOfItsDirection) {
  // Wall ahead, both sides open: (0,1) turns to (1,0); (0,-1) to (-1,0); (-1,0) and (1,0) to (0,1).
  struct Case {
    int dx, dy, ex, ey;
    std::vector<std::string> rows;  // painted at (11, 11)
  };
  const std::vector<Case> cases = {
      {0, 1, 1, 0, {"#.#", "...", "###"}},
      {0, -1, -1, 0, {"###", "...", "#.#"}},
      {-1, 0, 0, 1, {"#.#", "#..", "#.#"}},
      {1, 0, 0, 1, {"#.#", "..#", "#.#"}},
  };
  for (const Case& k : cases) {
    World w = handWorld(makeMap(11, 11, k.rows));
    w.convicts.push_back(gameplay::makeConvict(12 - k.dx, 12 - k.dy, 12, 12, 0, 1.0));
    Convict& c = w.convicts[0];
    for (int f = 0; f < 200 && c.x == 12 && c.y == 12; ++f) gameplay::updateConvict(w, c, 1.0f);
    EXPECT_EQ(c.dx, k.ex) << k.dx << "," << k.dy;
    EXPECT_EQ(c.dy, k.ey) << k.dx << "," << k.dy;
  }
}

TEST(Walls, DeadEndAtTheTopOfALaneSendsTheConvictBackDown) {
  World w = handWorld(laneTo('#'));  // top floor cell (12, 3)
  w.convicts.push_back(gameplay::makeConvict(12, 6, 12, 5, 0, 1.0));
  Convict& c = w.convicts[0];
  int minY = 99;
  for (int k = 0; k < 500; ++k) {
    gameplay::updateConvict(w, c, 1.0f);
    minY = std::min<int>(minY, c.y);
  }
  EXPECT_EQ(minY, 3);
  EXPECT_EQ(c.x, 12);
  EXPECT_EQ(c.dx, 0);
  EXPECT_EQ(c.dy, 1);
  EXPECT_GT(c.y, 10);
  EXPECT_EQ(c.alive, 1);
}

class OwnCar : public testing::TestWithParam<int> {};

TEST_P(OwnCar, FadesInTwentyFiveFramesAndPaysTheReward) {
  const int d = GetParam();
  World w = handWorld(laneTo('G'));
  w.difficulty = static_cast<uint8_t>(d);
  w.convicts.push_back(gameplay::makeConvict(12, 6, 12, 5, 2, 1.0));
  int firstFade = -1, minY = 99;
  gameplay::Events escape;
  int escapeFrame = -1;
  for (int k = 0; k < 400 && escapeFrame < 0; ++k) {
    gameplay::Events ev;
    gameplay::advanceConvicts(w, 1.0f, ev);
    EXPECT_TRUE(ev.empty());
    const Convict& c = w.convicts[0];
    minY = std::min<int>(minY, c.y);
    if (firstFade < 0 && c.alpha < 255) firstFade = k;
    gameplay::scoreConvicts(w, 20000, ev);
    if (!ev.empty()) {
      escapeFrame = k;
      escape = ev;
    }
  }
  EXPECT_EQ(escapeFrame - firstFade + 1, 25);
  ASSERT_EQ(escape.size(), 1u);
  EXPECT_EQ(escape[0].type, EventType::Escape);
  EXPECT_EQ(escape[0].colour, 2);
  EXPECT_EQ(escape[0].score, 75 * d + 275);
  EXPECT_EQ(w.escapedCount, 1);
  EXPECT_TRUE(w.convicts.empty());
  EXPECT_EQ(minY, 3);  // never enters the car
}
INSTANTIATE_TEST_SUITE_P(Difficulties, OwnCar, testing::Values(1, 2, 3));

TEST(OtherCar, IsShotOneStepLaterInFrontOfTheCar) {
  World w = handWorld(laneTo('G'));
  w.score = 2000;
  w.dyingFrames = 4;
  w.convicts.push_back(gameplay::makeConvict(12, 6, 12, 5, 3, 1.0));
  int stayFrame = -1, shotFrame = -1;
  gameplay::Events shot;
  for (int k = 0; k < 400 && shotFrame < 0; ++k) {
    gameplay::Events ev;
    gameplay::advanceConvicts(w, 1.0f, ev);
    const Convict& c = w.convicts[0];
    if (stayFrame < 0 && c.x == c.prevX && c.y == c.prevY) stayFrame = k;
    if (!ev.empty()) {
      shotFrame = k;
      shot = ev;
    }
  }
  ASSERT_GE(stayFrame, 0);
  EXPECT_EQ(shotFrame, stayFrame + 1);
  ASSERT_EQ(shot.size(), 1u);
  EXPECT_EQ(shot[0].type, EventType::Shot);
  EXPECT_EQ(shot[0].colour, 3);
  EXPECT_FLOAT_EQ(shot[0].worldX, 18.0f);  // last placement: standing on (12, 3)
  EXPECT_FLOAT_EQ(shot[0].worldZ, 4.5f);
  EXPECT_EQ(shot[0].dx, 0);
  EXPECT_EQ(shot[0].dy, -1);
  const Convict& c = w.convicts[0];
  EXPECT_EQ(c.alive, 0);
  EXPECT_EQ(c.justShot, 0);
  EXPECT_EQ(c.y, 3);

  // Dying takes three units per animation frame, then the fade; the death costs 700 on normal.
  const auto evs = testmaps::playFrames(w, 70, 400);
  const auto* death = testmaps::firstOf(evs, EventType::Death);
  ASSERT_NE(death, nullptr);
  EXPECT_EQ(death->event.colour, 3);
  EXPECT_EQ(death->event.score, 1300);
  EXPECT_GE(death->frame, 27);
  EXPECT_LE(death->frame, 28);
  EXPECT_EQ(w.deadCount, 1);
  EXPECT_EQ(w.convicts.size(), 0u);
}

TEST(Fade, LivingFramesWrapAndDeadOnesFadeAfterTheLastFrame) {
  struct Case {
    uint8_t alive;
    float animFrame;
    float scale;
    float expectFrame;
    int16_t expectAlpha;
  };
  const Case cases[] = {
      {1, 11.9f, 1.0f, 11.9f, 255}, {1, 12.0f, 1.0f, 0.0f, 255},  // running model: 12 frames
      {0, 19.9f, 1.0f, 19.9f, 255}, {0, 20.0f, 1.0f, 20.0f, 240},  // dying model: 20 frames
      {0, 25.0f, 2.0f, 25.0f, 225}, {0, 25.0f, 0.5f, 25.0f, 247},
  };
  World w;
  w.runningFrames = 12;
  w.dyingFrames = 20;
  for (const Case& k : cases) {
    Convict c;
    c.alive = k.alive;
    c.animFrame = k.animFrame;
    gameplay::fadeConvict(w, c, k.scale);
    EXPECT_FLOAT_EQ(c.animFrame, k.expectFrame);
    EXPECT_EQ(c.alpha, k.expectAlpha);
  }
  Convict low;
  low.alive = 0;
  low.animFrame = 30;
  low.alpha = 10;
  gameplay::fadeConvict(w, low, 1.0f);
  EXPECT_EQ(low.alpha, 0);  // never below 0
}

TEST(Placement, FollowsTheStepAndTheTurn) {
  Convict c = gameplay::makeConvict(12, 25, 12, 24, 0, 0.0);
  gameplay::placeConvict(c);
  EXPECT_FLOAT_EQ(c.worldX, 18.0f);
  EXPECT_FLOAT_EQ(c.worldZ, 37.5f);
  c.progress = 15;
  gameplay::placeConvict(c);
  EXPECT_FLOAT_EQ(c.drawZ, 0.5f);
  EXPECT_FLOAT_EQ(c.worldZ, 36.75f);
  c.turning = 1;
  c.turnBase = 270;
  c.turnAngle = 270;
  gameplay::placeConvict(c);  // halfway into the cell, before turning: same place
  EXPECT_NEAR(c.worldX, 18.0f, 1e-5);
  EXPECT_NEAR(c.worldZ, 36.75f, 1e-5);
}

// ---- release -------------------------------------------------------------------------

World startedWorld(const levelfiles::MapData& map, uint8_t difficulty = 2, uint32_t startMs = 10000) {
  World w;
  w.difficulty = difficulty;
  w.map = map;
  w.bannerUntil = startMs + gameplay::kStartBannerMs;
  gameplay::resetLevelView(w);
  gameplay::Events ev;
  gameplay::startLoadedLevel(w, "Level 1", startMs, ev);
  return w;
}

// Three lanes from a crossing row at y = 10 up to cars at y = 2 (x = 10, 12, 14).
levelfiles::MapData threeCars(const std::string& cars, int perCar, int speedMs) {
  std::vector<std::string> rows{cars.substr(0, 1) + "#" + cars.substr(1, 1) + "#" + cars.substr(2, 1)};
  for (int y = 3; y < 10; ++y) rows.push_back(".#.#.");
  rows.push_back(".....");
  for (int y = 11; y <= 24; ++y) rows.push_back("##.##");
  return makeMap(10, 2, rows, perCar, speedMs);
}

TEST(Release, FirstWhenTheBannerEndsThenAtTheMapsPace) {
  struct Case {
    int fps;
    int speedMs;
    std::vector<int> frames;
  };
  const Case cases[] = {{70, 1000, {140, 210, 280}}, {35, 1000, {70, 105, 140}}, {70, 2500, {140, 315, 490}}};
  for (const Case& k : cases) {
    World w = startedWorld(makeMap(12, 2, {"B", "."}, 3, k.speedMs));
    ASSERT_EQ(w.jailCount, 3);
    const auto evs = testmaps::playFrames(w, k.fps, 600);
    std::vector<int> got;
    for (const auto& e : evs)
      if (e.event.type == EventType::Release) got.push_back(e.frame);
    EXPECT_EQ(got, k.frames) << k.fps << " fps, " << k.speedMs << " ms";
  }
}

TEST(Release, ColourRepeatsOnlyAfterFiftyOneRejectedDraws) {
  // One colour: every release is that colour, and each one after the first is accepted
  // only at a draw of it after at least 51 rejected draws.
  World w = startedWorld(makeMap(12, 2, {"R", "."}, 4));
  uint32_t now = 12000;
  for (int i = 0; i < 4; ++i, now += 1000) {
    const gameplay::Random before = w.rng;
    gameplay::Events ev;
    gameplay::releaseConvict(w, now, ev);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].colour, 3);
    gameplay::Random ref = before;
    int draws = 0, c = 0;
    const int minDraws = i == 0 ? 1 : 52;
    do {
      c = ref.next() % 5;
      ++draws;
    } while (!(c == 3 && draws >= minDraws));
    EXPECT_EQ(ref.state, w.rng.state) << "release " << i;
  }
  EXPECT_EQ(w.jailCount, 0);
  EXPECT_EQ(w.remaining[3], 0);

  // Two colours: they alternate while both are in the jail.
  World two = startedWorld(threeCars("G#Y", 3, 1000), 2, 10000);
  std::vector<int> colours;
  for (uint32_t t = 12000; two.jailCount > 0; t += 1000) {
    gameplay::Events ev;
    gameplay::releaseConvict(two, t, ev);
    for (auto& e : ev) colours.push_back(e.colour);
  }
  ASSERT_EQ(colours.size(), 6u);
  for (size_t i = 1; i < colours.size(); ++i) EXPECT_NE(colours[i], colours[i - 1]) << i;
}

// ---- counting, targets, cars ----------------------------------------------------------

TEST(Counting, TargetsAndColourCounts) {
  // Seven cars of mixed colours, one convict each.
  const levelfiles::MapData seven = makeMap(2, 2, {"BKGRYBK"});
  for (auto [d, target] : {std::pair{1, 4}, std::pair{2, 5}, std::pair{3, 7}}) {
    World w = startedWorld(seven, static_cast<uint8_t>(d));
    EXPECT_EQ(w.jailCount, 7);
    EXPECT_EQ(w.targetCount, target) << "difficulty " << d;
  }
  // Ten cars of one colour with three convicts per car.
  World ten = startedWorld(makeMap(2, 2, {"GGGGGGGGGG"}, 3));
  EXPECT_EQ(ten.jailCount, 30);
  EXPECT_EQ(ten.remaining[2], 30);
  EXPECT_EQ(ten.present[2], 1);
  EXPECT_EQ(ten.present[0] + ten.present[1] + ten.present[3] + ten.present[4], 0);
  EXPECT_EQ(ten.remaining[0] + ten.remaining[1] + ten.remaining[3] + ten.remaining[4], 0);
  EXPECT_EQ(ten.lastColour, gameplay::kNoColour);
}

TEST(Counting, DamagedCountsNeverHangTheRelease) {
  // Per-car counts that wrap the 16-bit jail total to a positive number while every
  // colour's own count is negative, and a car of a colour beyond 0..4.
  levelfiles::MapData m = makeMap(2, 2, {"BBKK"}, 17768);
  m.at(8, 8).car = 1;
  m.at(8, 8).colour = 200;
  World w = startedWorld(m);
  EXPECT_GT(w.jailCount, 0);
  const auto evs = testmaps::playFrames(w, 70, 300);
  EXPECT_EQ(testmaps::countType(evs, EventType::Release), 0);
}

TEST(Cars, PlacedAtTheClosedEndOfALane) {
  struct Case {
    int x, y;          // car cell
    int fx, fy;        // the one floor cell beside it
    uint8_t heading;
    float shift;
  };
  const Case cases[] = {
      {5, 5, 4, 5, 1, -10.0f}, {5, 5, 6, 5, 1, 10.0f},   {5, 5, 5, 4, 0, 10.0f},
      {5, 5, 5, 6, 0, -10.0f}, {0, 5, 1, 5, 1, 10.0f},   {5, 24, 5, 23, 0, 10.0f},
      {5, 0, 5, 1, 0, -10.0f},
      {24, 24, 23, 24, 0, 1.0f},  // the wall below the lane would lie beyond the grid
      {5, 0, 4, 0, 0, 1.0f},      // pattern 1 needs y above 0
  };
  for (const Case& k : cases) {
    levelfiles::MapData m = makeMap(0, 0, {});
    m.at(k.x, k.y) = testmaps::cellFor('B');
    m.at(k.fx, k.fy) = testmaps::cellFor('.');
    World w;
    w.map = m;
    gameplay::placeCars(w);
    EXPECT_EQ(w.map.at(k.x, k.y).heading, k.heading) << k.x << "," << k.y << " floor " << k.fx << "," << k.fy;
    EXPECT_FLOAT_EQ(w.map.at(k.x, k.y).carShift, k.shift) << k.x << "," << k.y << " floor " << k.fx << "," << k.fy;
  }
  // A car walled in on every side keeps what the file says.
  World closed;
  closed.map = makeMap(0, 0, {});
  closed.map.at(7, 7) = testmaps::cellFor('Y');
  closed.map.at(7, 7).heading = 1;
  gameplay::placeCars(closed);
  EXPECT_EQ(closed.map.at(7, 7).heading, 1);
  EXPECT_FLOAT_EQ(closed.map.at(7, 7).carShift, 1.0f);
}

// ---- scoring and the level end --------------------------------------------------------

TEST(Scoring, EscapesAndDeathsByDifficulty) {
  struct Case {
    int difficulty;
    int32_t start;
    std::string sequence;  // e escape, d death
    std::vector<int32_t> scores;
  };
  const Case cases[] = {
      {2, 0, "eeed", {425, 850, 1275, 575}},
      {1, 900, "d", {0}},
      {1, 1000, "d", {400}},
      {3, 0, "eed", {500, 1000, 200}},
      {3, 799, "d", {0}},
      {3, 800, "d", {0}},
      {2, 5000, "dd", {4300, 3600}},
  };
  for (const Case& k : cases) {
    World w = handWorld(laneTo('#'));
    w.difficulty = static_cast<uint8_t>(k.difficulty);
    w.score = k.start;
    std::vector<int32_t> got;
    for (char ch : k.sequence) {
      Convict c = gameplay::makeConvict(12, 6, 12, 5, 1, 1.0);
      c.alive = ch == 'e';
      c.alpha = 5;
      w.convicts.push_back(c);
      gameplay::Events ev;
      EXPECT_EQ(gameplay::scoreConvicts(w, 20000, ev), gameplay::LevelEnd::None);
      ASSERT_EQ(ev.size(), 1u);
      EXPECT_EQ(ev[0].type, ch == 'e' ? EventType::Escape : EventType::Death);
      got.push_back(ev[0].score);
    }
    EXPECT_EQ(got, k.scores) << "difficulty " << k.difficulty << " from " << k.start;
    EXPECT_EQ(w.score, k.scores.back());
  }
}

TEST(Scoring, RemovalSkipsTheConvictMovingIntoTheFreedPlace) {
  World w = handWorld(laneTo('#'));
  for (int i = 0; i < 3; ++i) {
    Convict c = gameplay::makeConvict(12, 6, 12, 5, i, 1.0);
    c.alpha = 0;
    w.convicts.push_back(c);
  }
  gameplay::Events ev;
  gameplay::scoreConvicts(w, 20000, ev);
  // Places 0 and 1 were examined: convict 0 removed, convict 1 moved to place 0 and
  // waits; convict 2 (now in place 1) removed.
  ASSERT_EQ(w.convicts.size(), 1u);
  EXPECT_EQ(w.convicts[0].colour, 1);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].colour, 0);
  EXPECT_EQ(ev[1].colour, 2);
}

TEST(LevelEnd, LostWhenTheConvictsLeftCannotReachTheTarget) {
  struct Case {
    int16_t jail, target, escaped;
    int walking, faded;  // alive convicts in the array, dead faded ones before them
    gameplay::LevelEnd end;
  };
  const Case cases[] = {
      {0, 3, 1, 1, 1, gameplay::LevelEnd::Lost},  // 1 + 1 < 3
      {0, 3, 1, 2, 1, gameplay::LevelEnd::None},  // 1 + 2 can still make it
      {1, 3, 1, 0, 1, gameplay::LevelEnd::None},  // someone is still in the jail
      {0, 2, 2, 1, 0, gameplay::LevelEnd::Won},
  };
  for (const Case& k : cases) {
    World w = handWorld(laneTo('#'));
    w.jailCount = k.jail;
    w.targetCount = k.target;
    w.escapedCount = k.escaped;
    w.score = 2000;
    for (int i = 0; i < k.faded; ++i) {
      Convict c = gameplay::makeConvict(12, 6, 12, 5, 0, 1.0);
      c.alive = 0;
      c.alpha = 0;
      w.convicts.push_back(c);
    }
    for (int i = 0; i < k.walking; ++i) w.convicts.push_back(gameplay::makeConvict(12, 6, 12, 5, 0, 1.0));
    gameplay::Events ev;
    EXPECT_EQ(gameplay::scoreConvicts(w, 20000, ev), k.end) << k.jail << " " << k.target << " " << k.escaped;
    if (k.end == gameplay::LevelEnd::Lost) {
      // Death: 2000 - 700; lost: minus 3 x 425.
      EXPECT_EQ(w.score, 25);
      EXPECT_EQ(w.bankedScore, 25);
      EXPECT_TRUE(w.convicts.empty());
      EXPECT_EQ(w.bannerUntil, 23500u);
      ASSERT_FALSE(ev.empty());
      EXPECT_EQ(ev.back().type, EventType::LevelLost);
      EXPECT_EQ(ev.back().score, 25);
    }
  }
  // The lost penalty never takes the score below 0.
  World poor = handWorld(laneTo('#'));
  poor.jailCount = 0;
  poor.targetCount = 5;
  poor.difficulty = 3;
  poor.score = 1200;
  poor.convicts.push_back(gameplay::makeConvict(12, 6, 12, 5, 0, 1.0));
  gameplay::Events ev;
  EXPECT_EQ(gameplay::scoreConvicts(poor, 20000, ev), gameplay::LevelEnd::Lost);
  EXPECT_EQ(poor.score, 0);
}

TEST(LevelEnd, TargetOfZeroIsWonAtTheFirstExaminedConvict) {
  World w = startedWorld(makeMap(12, 2, {"B", "."}, 1), 1);  // 1 x 0.6 truncates to 0
  ASSERT_EQ(w.targetCount, 0);
  gameplay::LevelEnd end = gameplay::LevelEnd::None;
  const auto evs = testmaps::playFrames(w, 70, 1000, 10000, &end);
  EXPECT_EQ(end, gameplay::LevelEnd::Won);
  ASSERT_EQ(evs.size(), 2u);
  EXPECT_EQ(evs[0].event.type, EventType::Release);
  EXPECT_EQ(evs[1].event.type, EventType::LevelWon);
  EXPECT_EQ(evs[1].frame, 140);
}

TEST(LevelEnd, MapWithoutCarsNeverEnds) {
  World w = startedWorld(laneTo('#'));
  EXPECT_EQ(w.jailCount, 0);
  EXPECT_EQ(w.targetCount, 0);
  gameplay::LevelEnd end = gameplay::LevelEnd::None;
  const auto evs = testmaps::playFrames(w, 70, 5000, 10000, &end);
  EXPECT_TRUE(evs.empty());
  EXPECT_EQ(end, gameplay::LevelEnd::None);
}

// ---- the player's clicks --------------------------------------------------------------

TEST(Clicks, ArrowInCellZeroTurnsEveryArrow) {
  levelfiles::MapData m = makeMap(0, 0, {});
  m.at(0, 0) = testmaps::cellFor('4');
  m.at(0, 0).heading = 1;
  m.at(5, 5) = testmaps::cellFor('0');
  m.at(5, 5).heading = 3;
  m.at(7, 7) = testmaps::cellFor('^');
  m.at(9, 3) = testmaps::cellFor('2');
  m.at(9, 3).heading = 0;
  World w = handWorld(m);
  w.bannerUntil = 12000;

  EXPECT_FALSE(gameplay::clickCell(w, 0, 0, true, 11999));  // banner still shows
  EXPECT_EQ(w.map.at(0, 0).heading, 1);
  EXPECT_FALSE(gameplay::clickCell(w, 3, 3, true, 12000));  // no arrow there
  EXPECT_FALSE(gameplay::clickCell(w, -1, 30, true, 12000));

  EXPECT_TRUE(gameplay::clickCell(w, 0, 0, true, 12000));
  EXPECT_EQ(w.map.at(0, 0).heading, 3);
  EXPECT_EQ(w.map.at(5, 5).heading, 1);
  EXPECT_EQ(w.map.at(7, 7).heading, 2);  // fixed
  EXPECT_EQ(w.map.at(9, 3).heading, 1);

  EXPECT_TRUE(gameplay::clickCell(w, 5, 5, false, 12000));  // right button: only that arrow
  EXPECT_EQ(w.map.at(5, 5).heading, 3);
  EXPECT_EQ(w.map.at(0, 0).heading, 3);
  EXPECT_EQ(w.map.at(9, 3).heading, 1);
}

TEST(Clicks, ATurnActsOnTheNextConvictReachingTheArrow) {
  // Arrow kind 4 (left/right) at (12, 12) with an open cell on both sides.
  levelfiles::MapData m = laneTo('#');
  m.at(12, 12) = testmaps::cellFor('4');
  m.at(12, 12).heading = 1;
  m.at(11, 12) = testmaps::cellFor('.');
  m.at(13, 12) = testmaps::cellFor('.');
  World w = handWorld(m);
  w.convicts.push_back(gameplay::makeConvict(12, 14, 12, 13, 0, 1.0));
  gameplay::turnArrowAt(w, 12, 12, true);
  EXPECT_EQ(w.map.at(12, 12).heading, 3);
  Convict& c = w.convicts[0];
  for (int k = 0; k < 200 && !(c.prevX == 12 && c.prevY == 12); ++k) gameplay::updateConvict(w, c, 1.0f);
  EXPECT_EQ(c.x, 13);
  EXPECT_EQ(c.dx, 1);
}

}  // namespace

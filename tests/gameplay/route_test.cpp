// The route preview's walk: where a convict goes with the arrows as they stand, on small
// maps whose routes are known, checked against the world's own walk at three frame
// rates; and which convict the preview of an arrow follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/route.h"
#include "gameplay/rules.h"
#include "test_maps.h"

namespace {

using gameplay::Convict;
using gameplay::Route;
using gameplay::RouteCell;
using gameplay::RouteEnd;
using testmaps::makeMap;

// A lane down column 11 from the jail side (y = 24) to a crossing at y = 19, where the
// cells west and east lead to the cars at x = 9 (blue) and x = 13 (red); `centre` is the
// crossing's cell, with the given heading when it is a turnable arrow.
levelfiles::MapData crossing(char centre, int heading = 0) {
  std::vector<std::string> rows{"#####", std::string("B.") + centre + ".R"};
  for (int y = 20; y <= 24; ++y) rows.push_back("##.##");
  levelfiles::MapData m = makeMap(9, 18, rows);
  if (m.at(11, 19).arrowKind <= 9) m.at(11, 19).heading = static_cast<uint8_t>(heading);
  return m;
}

std::vector<RouteCell> laneThen(std::vector<RouteCell> rest) {
  std::vector<RouteCell> cells;
  for (int y = 24; y >= 19; --y) cells.push_back({11, y});
  cells.insert(cells.end(), rest.begin(), rest.end());
  return cells;
}

// A convict just out of a gate above the lane: walking from (11, 25) into (11, 24).
Convict fromTheGate(int colour) { return gameplay::makeConvict(11, 25, 11, 24, colour, 0.0); }

// The world's walk, frame by frame, until the convict escapes, dies or stops moving on.
std::vector<RouteCell> walked(const levelfiles::MapData& map, Convict c, float timeScale) {
  gameplay::World w;
  w.map = map;
  std::vector<RouteCell> cells{{c.x, c.y}};
  for (int frame = 0; frame < 20000 && c.alive && c.alpha == 255; ++frame) {
    gameplay::updateConvict(w, c, timeScale);
    if (!levelfiles::inGrid(c.x, c.y) || !w.map.at(c.x, c.y).floor) break;
    if (!(cells.back() == RouteCell{c.x, c.y})) cells.push_back({c.x, c.y});
  }
  return cells;
}

struct RouteCase {
  const char* name;
  levelfiles::MapData map;
  Convict convict;
  std::vector<RouteCell> cells;
  RouteEnd end;
  int carX, carY;
};

std::vector<RouteCase> routeCases() {
  // A ring of floor round one wall cell: the walls turn it at every corner, for ever.
  const levelfiles::MapData ring = makeMap(9, 18, {"#####", "#...#", "#.#.#", "#...#", "#####"});
  return {
      {"straight lane", makeMap(10, 18, {"#B#", "#.#", "#.#", "#.#", "#.#", "#.#", "#.#"}), fromTheGate(0),
       {{11, 24}, {11, 23}, {11, 22}, {11, 21}, {11, 20}, {11, 19}}, RouteEnd::Escapes, 11, 18},
      {"arrow turn", crossing('0', 1), fromTheGate(0), laneThen({{10, 19}}), RouteEnd::Escapes, 9, 19},
      {"arrow pointing back", crossing('0', 0), fromTheGate(0), laneThen({{10, 19}}), RouteEnd::Escapes, 9, 19},
      {"fixed arrow", crossing('>'), fromTheGate(3), laneThen({{12, 19}}), RouteEnd::Escapes, 13, 19},
      {"wrong car", crossing('0', 3), fromTheGate(0), laneThen({{12, 19}}), RouteEnd::Shot, 13, 19},
      {"dead end", makeMap(10, 20, {"###", "#.#", "#.#", "#.#", "#.#"}), fromTheGate(0),
       {{11, 24}, {11, 23}, {11, 22}, {11, 21}}, RouteEnd::Stuck, -1, -1},
      {"ring", ring, gameplay::makeConvict(10, 22, 10, 21, 0, 0.0),
       {{10, 21}, {10, 20}, {10, 19}, {11, 19}, {12, 19}, {12, 20}, {12, 21}, {11, 21}, {10, 21}}, RouteEnd::Circles,
       -1, -1},
  };
}

TEST(Route, FollowsTheWallsArrowsAndCarsOfSmallMaps) {
  for (const RouteCase& c : routeCases()) {
    const Route route = gameplay::predictRoute(c.map, c.convict);
    EXPECT_EQ(route.cells, c.cells) << c.name;
    EXPECT_EQ(route.end, c.end) << c.name;
    EXPECT_EQ(route.carX, c.carX) << c.name;
    EXPECT_EQ(route.carY, c.carY) << c.name;
  }
}

TEST(Route, IsTheWalkTheWorldTakesAtAnyFrameRate) {
  for (const RouteCase& c : routeCases()) {
    if (c.end == RouteEnd::Circles) continue;  // the world's walk never ends
    const Route route = gameplay::predictRoute(c.map, c.convict);
    for (float timeScale : {0.5f, 1.0f, 2.0f}) {
      EXPECT_EQ(walked(c.map, c.convict, timeScale), route.cells) << c.name << " at time scale " << timeScale;
    }
  }
}

TEST(Route, StartsWhereAConvictStandsMidWayAndHasNoneWhenDead) {
  const levelfiles::MapData m = crossing('0', 1);
  // Part-way into (11, 20), the crossing still ahead.
  Convict walking = gameplay::makeConvict(11, 21, 11, 20, 0, 12.0);
  EXPECT_EQ(gameplay::predictRoute(m, walking).cells, (std::vector<RouteCell>{{11, 20}, {11, 19}, {10, 19}}));
  Convict dead = walking;
  dead.alive = 0;
  const Route none = gameplay::predictRoute(m, dead);
  EXPECT_TRUE(none.cells.empty());
  EXPECT_EQ(none.end, RouteEnd::Shot);
}

TEST(RoutePreview, FollowsTheConvictThatReachesTheArrowFirst) {
  gameplay::World w;
  w.map = crossing('0', 1);
  w.convicts = {
      gameplay::makeConvict(11, 25, 11, 24, 3, 5.0),   // far up the lane
      gameplay::makeConvict(11, 22, 11, 21, 2, 5.0),   // two cells before the arrow
      gameplay::makeConvict(11, 20, 11, 19, 4, 20.0),  // on the arrow, past its turn
  };
  auto preview = gameplay::previewRouteThrough(w, 11, 19);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->convict, 1u);
  EXPECT_EQ(preview->colour, 2);
  EXPECT_EQ(preview->route.cells, (std::vector<RouteCell>{{11, 21}, {11, 20}, {11, 19}, {10, 19}}));
  EXPECT_EQ(preview->route.end, RouteEnd::Shot);  // green at the blue car

  // The one on the arrow before its middle still comes to the turn, and is nearest.
  w.convicts[2].progress = 10.0;
  preview = gameplay::previewRouteThrough(w, 11, 19);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->convict, 2u);

  // Escaping or dead convicts are passed over; so is a cell without an arrow.
  w.convicts[2].alpha = 200;
  w.convicts[1].alive = 0;
  preview = gameplay::previewRouteThrough(w, 11, 19);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->convict, 0u);
  EXPECT_FALSE(gameplay::previewRouteThrough(w, 11, 20));
  w.convicts.clear();
  EXPECT_FALSE(gameplay::previewRouteThrough(w, 11, 19));
}

}  // namespace

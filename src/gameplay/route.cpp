#include "gameplay/route.h"

#include <array>
#include <set>

#include "gameplay/rules.h"

namespace gameplay {
namespace {

// One frame of 1/70 s: the arrow test's window is three frames wide, so no turn is missed.
constexpr float kRouteTimeScale = 1.0f;
// A walk that neither ends nor comes back within this many frames is given up on; a
// cell takes about 30 frames, so this is far beyond any path the grid can hold.
constexpr int kMaxRouteFrames = levelfiles::kCellCount * 4 * 64;

// A cell entered the same way twice: at the one time scale the walk is worked out at,
// what follows is the same walk again.
using EntryKey = std::array<int16_t, 4>;

// Past a dead end the rules walk a convict on through the walls, which is no way to show:
// the route ends where the floor does.
bool onFloor(const levelfiles::MapData& map, const Convict& c) { return cellAt(map, c.x, c.y).floor != 0; }

}  // namespace

Route predictRoute(const levelfiles::MapData& map, const Convict& start) {
  Route route;
  if (!start.alive) {
    route.end = RouteEnd::Shot;
    return route;
  }
  Convict c = start;
  route.end = RouteEnd::Stuck;
  if (!onFloor(map, c)) return route;
  route.cells.push_back({c.x, c.y});
  std::set<EntryKey> entries{{c.x, c.y, c.dx, c.dy}};
  for (int frame = 0; frame < kMaxRouteFrames; ++frame) {
    const int aheadX = c.x + c.dx, aheadY = c.y + c.dy;
    const levelfiles::MapCell& ahead = cellAt(map, aheadX, aheadY);
    if (ahead.car && ahead.colour == c.colour) {
      route.end = RouteEnd::Escapes;
      route.carX = aheadX;
      route.carY = aheadY;
      return route;
    }
    const int16_t x = c.x, y = c.y;
    walkConvict(map, c, kRouteTimeScale);
    if (!c.alive) {
      route.end = RouteEnd::Shot;
      route.carX = c.prevX + c.dx;
      route.carY = c.prevY + c.dy;
      return route;
    }
    if (c.x == x && c.y == y) continue;
    if (!onFloor(map, c)) return route;  // Stuck
    if (!entries.insert({c.x, c.y, c.dx, c.dy}).second) break;
    route.cells.push_back({c.x, c.y});
  }
  route.end = RouteEnd::Circles;
  return route;
}

std::optional<RoutePreview> previewRouteThrough(const World& world, int x, int y) {
  if (!cellAt(world.map, x, y).arrow) return std::nullopt;
  std::optional<RoutePreview> best;
  size_t bestDistance = 0;
  for (size_t i = 0; i < world.convicts.size(); ++i) {
    const Convict& c = world.convicts[i];
    // Escaping (fading by its car) or dead: it goes nowhere any more.
    if (!c.alive || c.alpha < 255) continue;
    Route route = predictRoute(world.map, c);
    // Standing on the arrow, it still comes to the turn until it reaches the middle.
    const bool beforeTurnHere = !c.turning && c.progress < 15.0;
    for (size_t k = beforeTurnHere ? 0 : 1; k < route.cells.size(); ++k) {
      if (route.cells[k].x != x || route.cells[k].y != y) continue;
      if (!best || k < bestDistance) {
        bestDistance = k;
        best = RoutePreview{i, c.colour, std::move(route)};
      }
      break;
    }
  }
  return best;
}

}  // namespace gameplay

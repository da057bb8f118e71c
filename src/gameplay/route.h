#pragma once
// Where a convict will walk with the arrows as they stand: the cells of its way, up to
// the car it escapes by or the one it is shot at. Worked out with the walking rules
// themselves, so the route is the walk the world would take if nobody clicked.
#include <cstdint>
#include <optional>
#include <vector>

#include "gameplay/world.h"
#include "levelfiles/map_format.h"

namespace gameplay {

enum class RouteEnd : uint8_t {
  Escapes,  // reaches a car of its colour (carX, carY)
  Shot,     // is shot at a car of another colour (carX, carY)
  Stuck,    // a dead end: its next step leaves the floor
  Circles,  // comes back to where it was without reaching a car
};

struct RouteCell {
  int x = 0, y = 0;
  bool operator==(const RouteCell&) const = default;
};

struct Route {
  std::vector<RouteCell> cells;  // from the cell it walks to now, in walking order
  RouteEnd end = RouteEnd::Circles;
  int carX = -1, carY = -1;
};

// The route of a walking convict; a dead one has none (no cells, Shot).
Route predictRoute(const levelfiles::MapData& map, const Convict& convict);

struct RoutePreview {
  size_t convict = 0;  // index in world.convicts
  int colour = 0;
  Route route;
};

// For the arrow at (x, y): the route of the living convict that would reach that arrow's
// turn first, counted in cells (the earlier released on a tie); none when no convict's
// route comes to the arrow before the convict's turn there is taken.
std::optional<RoutePreview> previewRouteThrough(const World& world, int x, int y);

}  // namespace gameplay

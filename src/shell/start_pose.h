#pragma once
// The pose a level opens with: the player's distance, turned and raised no more than it
// takes for the level to show whole (every car over the walls, the jail's gate, and where
// the distance allows every cell of floor) between the HUD's bars.
#include <array>

#include "gameplay/world.h"
#include "levelfiles/map_format.h"

namespace shell {

// The height of the arrows' plane, where the pick targets lie, and about that of a car's roof.
inline constexpr float kArrowPlane = -1.2f;
inline constexpr float kCarRoof = 0.0f;

// The highest point of the map's walls (at least the arrows' plane).
float wallTop(const levelfiles::MapData& map);
// Whether the eye sees the point of the cell at the height over the walls: no wall cell
// between them stands higher than the line of sight where it crosses it.
bool seenOverWalls(const levelfiles::MapData& map, const std::array<float, 3>& eye, float wallTop, int cx, int cy,
                   float height);

// The start pose for the map, from the reset pose (the player's distance): the nearest
// turn and height that show the whole level, else its cars and gate, else start itself.
// Needs the GL viewport the frames draw in.
gameplay::OrbitCamera fittedStartPose(const levelfiles::MapData& map, const gameplay::OrbitCamera& start);

}  // namespace shell

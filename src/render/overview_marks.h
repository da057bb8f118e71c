#pragma once
// What the Map view (the overview straight down on the maze) draws of its own: every
// walking convict as a marker a player tells apart at a glance, and the level's notices
// ("Level N", "Paused") in the margin beside the maze instead of over its lanes.
#include <cstddef>
#include <string_view>

#include "gameplay/world.h"
#include "render/camera.h"
#include "render/font.h"
#include "render/textures.h"

namespace render {

// Each colour's marker has a shape of its own as well as its colour, so two colours
// that a player's eyes do not tell apart still look different.
enum class MarkerShape { Disc, Square, TriangleUp, Diamond, TriangleDown };
MarkerShape markerShape(int colour);

// A marker's width as a share of a cell's (1.5 world units); the plane it lies in, just
// above the ground the convicts walk on.
inline constexpr float kMarkerCellShare = 0.68f;
inline constexpr float kMarkerPlane = -1.4f;
// The light rim round every marker, as a share of a cell: it sets the marker off from
// the dark floor, and a black convict's from the shadows.
inline constexpr float kMarkerRimShare = 0.075f;

// A marker's colour (0..1 RGB) for a convict colour; an unknown colour gets the first.
struct MarkerColour {
  float r, g, b;
};
MarkerColour markerColour(int colour);

// Every convict in the world as a flat marker over everything drawn before it (the depth
// test off, so no wall hides one), fading as the convict does. The camera's view is the
// current matrix; the GL state is put back as it was.
void drawConvictMarkers(const gameplay::World& world);

// Where the maze, its outer walls included, shows on the 1024 x 768 virtual screen in the
// overview of a viewport of this width / height.
ScreenRect overviewMazeRect(const Camera& camera, float aspect);

// Where a notice of this many characters stands: its left edge, centred in the wider of the
// margins left and right of the maze, and its scale, 2 (20 virtual pixels a character) or
// as much less, down to 1, as that margin needs; at the screen's left edge when no margin
// holds it even so (the maze panned to fill the screen, a long replay's banner).
struct NoticePlace {
  int x = 0;
  float scale = 2.0f;
};
NoticePlace overviewNoticePlace(const ScreenRect& maze, std::size_t length);
// The width of such a notice on the virtual screen.
int noticeWidth(std::size_t length, float scale);

// The notices of the Map view in the current viewport: the banner at y 350 when there is
// one, "Paused" below it (or in its place), both beside the maze.
void drawOverviewNotices(const BitmapFont& font, const Camera& camera, std::string_view banner, bool paused);

}  // namespace render

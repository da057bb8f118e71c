// The Map view's notices stand clear of the maze at the window shapes a player meets,
// the overview panned or not; only a maze panned to fill the screen leaves them nowhere
// but the screen's edge.
#include <gtest/gtest.h>

#include <string>

#include "render/overview_marks.h"

namespace {

struct Shape {
  const char* name;
  float aspect;
};
constexpr Shape kShapes[] = {{"4:3 (640 x 480, 1024 x 768)", 4.0f / 3.0f}, {"16:9", 16.0f / 9.0f},
                             {"16:10", 1.6f}, {"5:4", 1.25f}};

}  // namespace

TEST(OverviewNotices, BesideTheMazeAtEveryShapeAndPan) {
  const std::string notices[] = {"Paused", "Level 30", "Custom map"};
  const float pans[][2] = {{0, 0}, {20, 0}, {-20, 0}, {0, 20}, {0, -20}, {10, 10}};
  for (const Shape& shape : kShapes) {
    for (const auto& pan : pans) {
      render::Camera camera;
      camera.overview = true;
      camera.panX = pan[0];
      camera.panZ = pan[1];
      const render::ScreenRect maze = render::overviewMazeRect(camera, shape.aspect);
      // The maze is a square on the screen: as wide in pixels of the window as it is high.
      const float wide = float(maze.x1 - maze.x0) * shape.aspect / 1024.0f;
      const float high = float(maze.y1 - maze.y0) / 768.0f;
      EXPECT_NEAR(wide, high, 0.01f) << shape.name;
      for (const std::string& text : notices) {
        const render::NoticePlace at = render::overviewNoticePlace(maze, text.size());
        EXPECT_GE(at.scale, 1.5f) << shape.name << " " << text;
        const int x0 = at.x, x1 = x0 + render::noticeWidth(text.size(), at.scale);
        EXPECT_GE(x0, 0) << shape.name << " " << text;
        EXPECT_LE(x1, 1024) << shape.name << " " << text;
        EXPECT_TRUE(x1 <= maze.x0 || x0 >= maze.x1)
            << shape.name << " pan " << pan[0] << "," << pan[1] << " " << text << " at " << x0 << ".." << x1
            << ", the maze " << maze.x0 << ".." << maze.x1;
      }
    }
  }
}

TEST(OverviewNotices, TheMazeWhereTheGameDrawsIt) {
  // At 1024 x 768, unpanned, the maze's stone runs from about 238 to 786 across and from
  // 65 to 612 down (read off the game's screen); the rectangle holds it with little to spare.
  render::Camera camera;
  camera.overview = true;
  const render::ScreenRect maze = render::overviewMazeRect(camera, 4.0f / 3.0f);
  EXPECT_LE(maze.x0, 238);
  EXPECT_GE(maze.x0, 215);
  EXPECT_GE(maze.x1, 786);
  EXPECT_LE(maze.x1, 810);
  EXPECT_LE(maze.y0, 65);
  EXPECT_GE(maze.y1, 612);
  // Where the margin is short the notice is made smaller, down to half its size; with no
  // room even so, it keeps to the screen's left edge.
  EXPECT_EQ(render::overviewNoticePlace({200, 0, 900, 768}, 6).scale, 2.0f);
  EXPECT_EQ(render::overviewNoticePlace({100, 0, 950, 768}, 6).scale, 1.25f);
  EXPECT_EQ(render::overviewNoticePlace({60, 0, 980, 768}, 6).x, 8);
  EXPECT_EQ(render::overviewNoticePlace({60, 0, 980, 768}, 6).scale, 2.0f);
}

TEST(ConvictMarkers, EachColourItsOwnShape) {
  for (int a = 0; a < gameplay::kColourCount; ++a)
    for (int b = a + 1; b < gameplay::kColourCount; ++b) EXPECT_NE(render::markerShape(a), render::markerShape(b));
  EXPECT_EQ(render::markerShape(-1), render::markerShape(0));
  EXPECT_EQ(render::markerShape(gameplay::kColourCount), render::markerShape(0));
}

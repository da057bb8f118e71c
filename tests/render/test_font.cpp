// Font layout: the glyph cells, the bytes printText draws glyphs for, and the
// quads it really draws, captured from OpenGL in feedback mode.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "platform/platform.h"
#include "render/font.h"
#include "render/screens.h"

namespace {

TEST(FontLayout, GlyphCellsFollowTheSixteenBySixteenGrid) {
  struct Case {
    int cell;
    float size;
    float s0, t0;  // lower-left texture corner
    int extent;
  };
  const Case cases[] = {
      {33, 1.0f, 1 / 16.0f, 1 - 2 / 16.0f - 0.0625f, 16},   // 'A' in the colour pass
      {161, 1.0f, 1 / 16.0f, 1 - 10 / 16.0f - 0.0625f, 16}, // its mask
      {0, 1.0f, 0.0f, 1 - 0.0001f - 0.0625f, 16},           // the top row is nudged
      {255, 5.0f, 15 / 16.0f, 0.0f, 80},
  };
  for (const Case& c : cases) {
    const render::GlyphQuad q = render::glyphCell(c.cell, c.size);
    EXPECT_FLOAT_EQ(q.s[0], c.s0) << c.cell;
    EXPECT_FLOAT_EQ(q.t[0], c.t0) << c.cell;
    EXPECT_FLOAT_EQ(q.s[2], c.s0 + 0.0625f) << c.cell;
    EXPECT_FLOAT_EQ(q.t[2], c.t0 + 0.0625f) << c.cell;
    const int xs[4] = {0, c.extent, c.extent, 0}, ys[4] = {0, 0, c.extent, c.extent};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(q.x[k], xs[k]);
      EXPECT_EQ(q.y[k], ys[k]);
    }
  }
  EXPECT_DOUBLE_EQ(render::glyphAdvance(1.0f), 10.0);
  EXPECT_DOUBLE_EQ(render::glyphAdvance(5.0f), 50.0);
}

TEST(FontLayout, CodesWithoutAGlyphAreLeftOut) {
  EXPECT_EQ(render::printableText("Level - 1"), "Level - 1");
  EXPECT_EQ(render::printableText(std::string("a\x01\x1f" "b\x9f\xa0\xff", 7)), "ab\x9f");
  EXPECT_EQ(render::printableText(std::string("ab\0cd", 5)), "ab");
}

TEST(CursorPlacement, TopLeftCornerSitsOnTheMouse) {
  double vx = 0, vy = 0;
  render::cursorCentre(400, 300, 800, 600, vx, vy);
  EXPECT_DOUBLE_EQ(vx - 15, 512);  // the 30 x 30 quad covers (512, 354)-(542, 384)
  EXPECT_DOUBLE_EQ(vy - 15, 354);
  render::cursorCentre(0, 0, 1024, 768, vx, vy);
  EXPECT_DOUBLE_EQ(vx, 15);
  EXPECT_DOUBLE_EQ(vy, 753);
}

// A real window and context for the cases that draw.
class FontGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::setMessageBoxesShown(false);
    window_ = new platform::Window;
    ASSERT_TRUE(window_->create("font test", 1024, 768, false));
    ASSERT_TRUE(window_->createGlContext());
    glViewport(0, 0, 1024, 768);
    font_ = render::loadFont("no/such/font.bmp", 1.0f);
  }
  static void TearDownTestSuite() {
    delete window_;
    window_ = nullptr;
  }

  struct Vertex {
    float x, y, s, t;
  };
  // Every polygon printText draws, as window coordinates with texture coordinates.
  static std::vector<std::vector<Vertex>> capture(int x, int y, const std::string& text, float scale) {
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    render::printText(font_, x, y, text, 0, scale, true);
    const GLint n = glRenderMode(GL_RENDER);
    std::vector<std::vector<Vertex>> polygons;
    // Each vertex: x, y, z, r, g, b, a, s, t, r, q.
    for (GLint i = 0; i < n;) {
      const GLint token = GLint(buffer[size_t(i++)]);
      if (token != GL_POLYGON_TOKEN) {
        ADD_FAILURE() << "unexpected token " << token;
        break;
      }
      const GLint count = GLint(buffer[size_t(i++)]);
      std::vector<Vertex> poly;
      for (GLint v = 0; v < count; ++v, i += 11) {
        const GLfloat* p = &buffer[size_t(i)];
        poly.push_back({p[0], p[1], p[7], p[8]});
      }
      polygons.push_back(poly);
    }
    return polygons;
  }
  // The driver may split each quad into triangles: merge them back into quadCount quads.
  static std::vector<std::vector<Vertex>> quads(const std::vector<std::vector<Vertex>>& polys,
                                                size_t quadCount) {
    std::vector<std::vector<Vertex>> out(quadCount);
    if (quadCount == 0 || polys.size() % quadCount != 0) {
      ADD_FAILURE() << polys.size() << " polygons for " << quadCount << " quads";
      return out;
    }
    const size_t per = polys.size() / quadCount;
    for (size_t i = 0; i < polys.size(); ++i) {
      out[i / per].insert(out[i / per].end(), polys[i].begin(), polys[i].end());
    }
    return out;
  }

  static inline platform::Window* window_ = nullptr;
  static inline render::BitmapFont font_;
};

TEST_F(FontGl, LetterAAtTheHudPositionCoversItsSquareWithMaskThenColourCell) {
  const auto polys = quads(capture(22, 743, "A", 1.0f), 2);  // mask pass, then colour pass
  const float maskT = 1 - 10 / 16.0f - 0.0625f, colourT = 1 - 2 / 16.0f - 0.0625f;
  const float expectT[2] = {maskT, colourT};
  for (int p = 0; p < 2; ++p) {
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f, minS = 1e9f, minT = 1e9f;
    for (const Vertex& v : polys[size_t(p)]) {
      minX = std::min(minX, v.x);
      maxX = std::max(maxX, v.x);
      minY = std::min(minY, v.y);
      maxY = std::max(maxY, v.y);
      minS = std::min(minS, v.s);
      minT = std::min(minT, v.t);
    }
    EXPECT_NEAR(minX, 22, 1e-3);
    EXPECT_NEAR(maxX, 38, 1e-3);
    EXPECT_NEAR(minY, 9, 1e-3);
    EXPECT_NEAR(maxY, 25, 1e-3);
    EXPECT_NEAR(minS, 1 / 16.0f, 1e-5) << "pass " << p;
    EXPECT_NEAR(minT, expectT[p], 1e-5) << "pass " << p;
  }
}

TEST_F(FontGl, GlyphsAdvanceTenUnitsPerScaleAndSkipCodesWithoutGlyphs) {
  // Three glyphs, two passes; the control code draws nothing.
  const auto polys = quads(capture(100, 100, std::string("AB\x01" "C"), 2.0f), 6);
  for (int g = 0; g < 3; ++g) {
    float minX = 1e9f;
    for (const Vertex& v : polys[size_t(3 + g)]) minX = std::min(minX, v.x);
    EXPECT_NEAR(minX, 100 + 20 * g, 1e-3);
  }
  // Scale 2 makes the cell 32 high with its top 100 below the top of the screen.
  float maxY = -1e9f;
  for (const Vertex& v : polys[0]) maxY = std::max(maxY, v.y);
  EXPECT_NEAR(maxY, 768 - 100, 1e-3);
}

TEST_F(FontGl, PrintingLeavesBlendingOffDepthAndLightingOnAndMatricesBalanced) {
  GLint projDepth = 0, viewDepth = 0;
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projDepth);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &viewDepth);
  for (const char* text : {"", "Score"}) {
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    render::printText(font_, 0, 0, text, 5, 1.0f, false);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    GLint p = 0, v = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &p);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &v);
    EXPECT_EQ(p, projDepth);
    EXPECT_EQ(v, viewDepth);
  }
  EXPECT_EQ(font_.texture, 0u);  // the missing bitmap leaves the font untextured
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

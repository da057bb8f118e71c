// The menu layer: a frame copied from the kept image is the frame drawn in full, and
// the layer draws again whenever what the widgets draw changes; what they draw on top
// is drawn over the copy, kept apart once it stands still, and the name field's blinking
// cursor is such a thing.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "menu/widgets.h"
#include "platform/platform.h"
#include "render/draw_record.h"
#include "render/flat_canvas.h"
#include "render/flat_picture.h"
#include "render/font.h"
#include "render/menu_layer.h"
#include "render/screens.h"

namespace {

class MenuLayerGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::setMessageBoxesShown(false);
    window_ = new platform::Window;
    ASSERT_TRUE(window_->create("menu layer test", 1024, 768, false));
    ASSERT_TRUE(window_->createGlContext());
    glViewport(0, 0, 1024, 768);
    glEnable(GL_TEXTURE_2D);
    // A backdrop with detail in every pixel row: a gradient with a checker over it.
    std::vector<uint8_t> rgb(64 * 64 * 3);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        uint8_t* p = &rgb[size_t(y * 64 + x) * 3];
        p[0] = uint8_t(x * 4);
        p[1] = uint8_t(y * 4);
        p[2] = ((x / 8 + y / 8) % 2) ? 200 : 40;
      }
    glGenTextures(1, &textures_.interfaceTextures[render::kMenuTexture]);
    glBindTexture(GL_TEXTURE_2D, textures_.interfaceTextures[render::kMenuTexture]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 64, 64, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    font_ = render::loadFont("no/such/font.bmp", 1.0f);  // untextured: dark glyph squares
    listFont_ = render::loadFont(KORVANA_TEST_GAME_DIR "/grafika/font2.bmp", 1.0f);
    ASSERT_NE(listFont_.texture, 0u) << "the game folder's font2.bmp: build the game first";
  }
  static void TearDownTestSuite() {
    delete window_;
    window_ = nullptr;
  }

  // A screen's widgets: a framed highlight and a line of text where told, and a shaking
  // button's text on top when onTopX is given.
  static std::function<void()> widgets(int textX, int onTopX = -1) {
    return [textX, onTopX] {
      {
        const render::FlatCanvas canvas;
        canvas.grey(0.6f);
        canvas.quad(300, 300, 500, 340);
        canvas.grey(0.5f);
        canvas.lineLoop({{290, 290}, {290, 350}, {510, 350}, {510, 290}});
      }
      render::printText(font_, textX, 200, "New Game", 0, 1.0f, true);
      if (onTopX >= 0) {
        const render::OnTop onTop(true);
        render::printText(font_, onTopX, 500, "Exit", 0, 2.0f, true);
      }
    };
  }
  static std::vector<uint8_t> backBuffer() {
    std::vector<uint8_t> pixels(size_t(1024) * 768 * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 1024, 768, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  // The frame as drawn before the layer existed: backdrop, credits, then the widgets.
  static std::vector<uint8_t> drawnInFull(const std::function<void()>& draw) {
    render::drawMenuBackdrop(textures_, font_);
    draw();
    return backBuffer();
  }
  static std::vector<uint8_t> throughLayer(render::MenuLayer& layer, const std::function<void()>& draw) {
    layer.draw(textures_, font_, draw);
    return backBuffer();
  }

  static inline platform::Window* window_ = nullptr;
  static inline render::TextureTables textures_;
  static inline render::BitmapFont font_;
  static inline render::BitmapFont listFont_;
};

TEST_F(MenuLayerGl, CopiedFramesEqualFramesDrawnInFullAndChangesRedraw) {
  render::MenuLayer layer;
  const std::vector<uint8_t> still = drawnInFull(widgets(100));
  EXPECT_EQ(throughLayer(layer, widgets(100)), still);
  EXPECT_FALSE(layer.lastFrameCopied());
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_EQ(throughLayer(layer, widgets(100)), still);
    EXPECT_TRUE(layer.lastFrameCopied()) << "frame " << frame;
  }
  // The text moved: drawn again, as in full, and kept from then on.
  const std::vector<uint8_t> moved = drawnInFull(widgets(140));
  ASSERT_NE(moved, still);
  EXPECT_EQ(throughLayer(layer, widgets(140)), moved);
  EXPECT_FALSE(layer.lastFrameCopied());
  EXPECT_EQ(throughLayer(layer, widgets(140)), moved);
  EXPECT_TRUE(layer.lastFrameCopied());
  // Released (play began), the next menu frame is drawn again.
  layer.release();
  EXPECT_EQ(throughLayer(layer, widgets(140)), moved);
  EXPECT_FALSE(layer.lastFrameCopied());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(MenuLayerGl, WhatIsDrawnOnTopFollowsEveryFrameOverTheCopy) {
  render::MenuLayer layer;
  throughLayer(layer, widgets(100, 600));
  for (int x : {604, 597, 601}) {
    const std::vector<uint8_t> expected = drawnInFull(widgets(100, x));
    EXPECT_EQ(throughLayer(layer, widgets(100, x)), expected) << x;
    EXPECT_TRUE(layer.lastFrameCopied()) << x;
  }
}

TEST_F(MenuLayerGl, WhatStaysOnTopIsKeptAndCopiedUntilItMoves) {
  render::MenuLayer layer;
  const std::vector<uint8_t> at600 = drawnInFull(widgets(100, 600));
  // Drawn once and kept with the layer, then copied whole.
  EXPECT_EQ(throughLayer(layer, widgets(100, 600)), at600);
  EXPECT_FALSE(layer.lastFrameCopiedWithTop());
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_EQ(throughLayer(layer, widgets(100, 600)), at600) << frame;
    EXPECT_TRUE(layer.lastFrameCopiedWithTop()) << frame;
  }
  // It moved: drawn over the layer again, not the kept picture.
  const std::vector<uint8_t> at604 = drawnInFull(widgets(100, 604));
  EXPECT_EQ(throughLayer(layer, widgets(100, 604)), at604);
  EXPECT_FALSE(layer.lastFrameCopiedWithTop());
  EXPECT_TRUE(layer.lastFrameCopied());
  EXPECT_EQ(throughLayer(layer, widgets(100, 604)), at604);
  EXPECT_TRUE(layer.lastFrameCopiedWithTop());
  // Back where it was first: the kept picture is the one of 604 now.
  EXPECT_EQ(throughLayer(layer, widgets(100, 600)), at600);
  EXPECT_FALSE(layer.lastFrameCopiedWithTop());
  // The layer under it changed: neither kept picture is used.
  const std::vector<uint8_t> moved = drawnInFull(widgets(140, 600));
  EXPECT_EQ(throughLayer(layer, widgets(140, 600)), moved);
  EXPECT_FALSE(layer.lastFrameCopied());
  // Nothing on top any more: the plain layer, not the one with the text.
  throughLayer(layer, widgets(140));
  const std::vector<uint8_t> plain = drawnInFull(widgets(140));
  EXPECT_EQ(throughLayer(layer, widgets(140)), plain);
  EXPECT_FALSE(layer.lastFrameCopiedWithTop());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The name field draws its text into the layer and the blinking cursor on top; the
// picture is the one the whole line drawn at once gave, with the game's own font.
TEST_F(MenuLayerGl, NameFieldCursorOnTopDrawsTheWholeLinePicture) {
  const menu::FontRef font{&listFont_, 1.0f};
  for (const char* text : {"", "A", "Jo|", "A\x01nn", "Wimbledon Ann", "iiiiiiiiiiiiiiiiiiii", "MWMWMWMW"}) {
    for (char cursor : {'|', ' '}) {
      menu::TextEntry field(390, 270, 20, 200, font, 1, 0);
      field.setText(text);
      field.cursorCharacter = cursor;
      field.nextBlinkTime = 0xffffffffu;  // holds the cursor as set
      const std::string whole = field.shownText();
      const std::vector<uint8_t> expected =
          drawnInFull([&] { render::printText(listFont_, 390, 270, whole, 0, 1.0f, true); });
      render::MenuLayer layer;
      for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(throughLayer(layer, [&] { field.draw(0); }), expected) << '"' << text << "\" cursor '" << cursor << "' frame " << frame;
      EXPECT_TRUE(layer.lastFrameCopied()) << text;
    }
  }
  // A blink changes what is on top only: the layer under it is copied, not drawn.
  menu::TextEntry field(390, 270, 20, 200, font, 1, 0);
  field.setText("Ann");
  field.nextBlinkTime = 0xffffffffu;
  render::MenuLayer layer;
  field.cursorCharacter = '|';
  throughLayer(layer, [&] { field.draw(0); });
  field.cursorCharacter = ' ';
  throughLayer(layer, [&] { field.draw(0); });
  EXPECT_TRUE(layer.lastFrameCopied());
}

// A map picture drawn with the widgets is kept with the layer; the same texture name with
// other pixels (a new version) draws again.
TEST_F(MenuLayerGl, PicturesAreKeptAndANewVersionOfTheirTextureDrawsAgain) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  const auto fill = [texture](uint8_t red) {
    std::vector<uint8_t> rgba(16 * 16 * 4, 255);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = red, rgba[i + 1] = uint8_t(i / 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  };
  const auto withPicture = [texture](uint64_t version) {
    return [texture, version] {
      widgets(100)();
      render::drawFlatPicture(texture, version, 700, 250, 850, 400);
    };
  };
  render::MenuLayer layer;
  fill(30);
  const std::vector<uint8_t> first = drawnInFull(withPicture(1));
  EXPECT_EQ(throughLayer(layer, withPicture(1)), first);
  EXPECT_EQ(throughLayer(layer, withPicture(1)), first);
  EXPECT_TRUE(layer.lastFrameCopied());
  fill(220);
  const std::vector<uint8_t> second = drawnInFull(withPicture(2));
  ASSERT_NE(second, first);
  EXPECT_EQ(throughLayer(layer, withPicture(2)), second);
  EXPECT_FALSE(layer.lastFrameCopied());
  EXPECT_EQ(throughLayer(layer, withPicture(2)), second);
  EXPECT_TRUE(layer.lastFrameCopied());
  glDeleteTextures(1, &texture);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

/*
 * Draws the flat screens (logo, menu backdrop with credits, menu frame and the mouse cursor) in a
 * 1024 by 768 virtual screen. FlatScreen bundles the set-up: its members clear the buffers and set
 * the flat projection before its body turns blending on and lighting and the depth test off; on
 * leaving, it turns the depth test back on and turns blending and lighting off. The logo and menu
 * frame swap the window's buffers themselves, while the backdrop and cursor do not.
 */
#include "render/screens.h"

#include <string>

#include "build_info.h"
#include "render/gl_guards.h"
#include "render/logo_image.h"
#include "render/menu_layer.h"

namespace render {
namespace {

// A whole screen of flat drawing: modelview identity and cleared buffers, the virtual
// screen's projection, and blended, unlit drawing without depth test while it lasts.
struct ClearedScreen {
  ClearedScreen() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
};

class FlatScreen {
 public:
  FlatScreen() {
    glEnable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glColor4f(1, 1, 1, 1);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
  }
  ~FlatScreen() {
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
  }
  FlatScreen(const FlatScreen&) = delete;
  FlatScreen& operator=(const FlatScreen&) = delete;

 private:
  // Declared before flat_, so the clear and the identity modelview come before the flat
  // projection; both are built before the constructor body runs.
  ClearedScreen cleared_;
  FlatProjection flat_;
};

void texturedRect(float x0, float y0, float x1, float y1) {
  glBegin(GL_QUADS);
  glTexCoord2f(1, 1); glVertex2f(x1, y1);
  glTexCoord2f(0, 1); glVertex2f(x0, y1);
  glTexCoord2f(0, 0); glVertex2f(x0, y0);
  glTexCoord2f(1, 0); glVertex2f(x1, y0);
  glEnd();
}

void cursorQuad() {
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0); glVertex2f(-15, -15);
  glTexCoord2f(1, 0); glVertex2f(15, -15);
  glTexCoord2f(1, 1); glVertex2f(15, 15);
  glTexCoord2f(0, 1); glVertex2f(-15, 15);
  glEnd();
}

}  // namespace

const std::array<CreditLine, 4>& creditLines() {
  // Static like the array, so the pointer that title.c_str() puts into the credits stays valid for
  // the rest of the run.
  static const std::string title = std::string("Korvana ") + build_info::kVersion;
  static const std::array<CreditLine, 4> lines = {{
      {10, 728, 0.75f, "Programming - the Tessark software team"},
      {10, 742, 0.75f, "Graphics - the Tessark software artists"},
      {600, 756, 0.7f, title.c_str()},
      {10, 756, 0.7f, "Tessark software"},
  }};
  return lines;
}

void drawLogoPicture(const TextureTables& textures, platform::Window& window, LogoImage* image) {
  if (image && image->draw()) {
    window.swapBuffers();
    return;
  }
  {
    FlatScreen flat;
    glBindTexture(GL_TEXTURE_2D, textures.interfaceTextures[kLogoTexture]);
    // A 512 by 512 square centred on the 1024 by 768 screen, around (512, 384).
    texturedRect(256, 128, 768, 640);
  }
  window.swapBuffers();
}

void drawMenuBackdrop(const TextureTables& textures, const BitmapFont& font2) {
  {
    FlatScreen flat;
    glBindTexture(GL_TEXTURE_2D, textures.interfaceTextures[kMenuTexture]);
    texturedRect(0, 0, 1024, 768);
  }
  for (const CreditLine& line : creditLines()) {
    printText(font2, line.x, line.y, line.text, 0, line.scale, true);
  }
}

void drawMenuFrame(const TextureTables& textures, const BitmapFont& font2, platform::Window& window,
                   MenuLayer& layer, const std::function<void()>& widgets,
                   const std::function<void()>& pointer) {
  layer.draw(textures, font2, widgets);
  if (pointer) pointer();
  window.swapBuffers();
}

void cursorCentre(int mouseX, int mouseY, int width, int height, double& vx, double& vy) {
  // A zero-sized screen would divide by zero; count it as one pixel.
  const double w = width > 0 ? width : 1;
  const double h = height > 0 ? height : 1;
  // The + 15 and - 15 put the 30-pixel cursor's top-left corner on the mouse: in a 1024 by 768
  // window, mouse (0, 0) gives centre (15, 753), so the quad spans x 0..30 and y 738..768.
  vx = mouseX / w * 1024.0 + 15.0;
  vy = 768.0 - mouseY / h * 768.0 - 15.0;
}

void drawCursor(const TextureTables& textures, int mouseX, int mouseY, int width, int height,
                float r, float g, float b) {
  double vx = 0, vy = 0;
  cursorCentre(mouseX, mouseY, width, height, vx, vy);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  FlatProjection flat;
  glTranslated(vx, vy, 0);

  glEnable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glColor4f(1, 1, 1, 1);
  // The first pass multiplies the framebuffer by the mask, darkening it where the mask is dark.
  glBlendFunc(GL_DST_COLOR, GL_ZERO);
  glDisable(GL_DEPTH_TEST);
  glBindTexture(GL_TEXTURE_2D, textures.interfaceTextures[kCursorMaskTexture]);
  cursorQuad();

  glColor4f(r, g, b, 1);
  // The second pass adds the cursor texture, tinted by r, g and b, on top.
  glBlendFunc(GL_ONE, GL_ONE);
  glBindTexture(GL_TEXTURE_2D, textures.interfaceTextures[kCursorTexture]);
  cursorQuad();

  // Unlike the end of FlatScreen, this leaves lighting on.
  glEnable(GL_DEPTH_TEST);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_LIGHTING);
  glDisable(GL_BLEND);
}

}  // namespace render

#include "render/screens.h"

#include <string>

#include "build_info.h"

namespace render {
namespace {

// Modelview identity, cleared buffers, a 1024 x 768 projection and blended flat drawing.
void beginFlat() {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();  // popped by endFlat
  glLoadIdentity();
  glOrtho(0, 1024, 0, 768, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glColor4f(1, 1, 1, 1);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
}

void endFlat() {
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
}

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
  static const std::string title = std::string("Korvana ") + build_info::kVersion;
  static const std::array<CreditLine, 4> lines = {{
      {10, 728, 0.75f, "Programming - the Tessark software team"},
      {10, 742, 0.75f, "Graphics - the Tessark software artists"},
      {600, 756, 0.7f, title.c_str()},
      {10, 756, 0.7f, "Tessark software"},
  }};
  return lines;
}

void drawLogoPicture(const TextureTables& textures, platform::Window& window) {
  beginFlat();
  glBindTexture(GL_TEXTURE_2D, textures.interfaceTextures[kLogoTexture]);
  texturedRect(256, 128, 768, 640);
  endFlat();
  window.swapBuffers();
}

void drawMenuFrame(const TextureTables& textures, const BitmapFont& font2, platform::Window& window,
                   const std::function<void()>& callback) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  beginFlat();
  glBindTexture(GL_TEXTURE_2D, textures.interfaceTextures[kMenuTexture]);
  texturedRect(0, 0, 1024, 768);
  endFlat();
  for (const CreditLine& line : creditLines()) {
    printText(font2, line.x, line.y, line.text, 0, line.scale, true);
  }
  if (callback) callback();
  window.swapBuffers();
}

void cursorCentre(int mouseX, int mouseY, int width, int height, double& vx, double& vy) {
  // A zero-sized screen would divide by zero; count it as one pixel.
  const double w = width > 0 ? width : 1;
  const double h = height > 0 ? height : 1;
  vx = mouseX / w * 1024.0 + 15.0;
  vy = 768.0 - mouseY / h * 768.0 - 15.0;
}

void drawCursor(const TextureTables& textures, int mouseX, int mouseY, int width, int height,
                float r, float g, float b) {
  double vx = 0, vy = 0;
  cursorCentre(mouseX, mouseY, width, height, vx, vy);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();  // popped at the end
  glLoadIdentity();
  glOrtho(0, 1024, 0, 768, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glTranslated(vx, vy, 0);

  glEnable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glColor4f(1, 1, 1, 1);
  glBlendFunc(GL_DST_COLOR, GL_ZERO);
  glDisable(GL_DEPTH_TEST);
  glBindTexture(GL_TEXTURE_2D, textures.interfaceTextures[kCursorMaskTexture]);
  cursorQuad();

  glColor4f(r, g, b, 1);
  glBlendFunc(GL_ONE, GL_ONE);
  glBindTexture(GL_TEXTURE_2D, textures.interfaceTextures[kCursorTexture]);
  cursorQuad();

  glEnable(GL_DEPTH_TEST);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_LIGHTING);
  glDisable(GL_BLEND);
}

}  // namespace render

#include "render/hud.h"

#include <GL/gl.h>

#include <cstdio>

#include "render/gl_guards.h"
#include "render/particles.h"

namespace render {

void drawHudOverlay(unsigned hudTexture, ParticleSystem& fountain, const ParticleShared& shared,
                    bool particlesOn, double framesPerSecond) {
  glLoadIdentity();
  {
    FlatProjection flat;
    glEnable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glColor4f(1, 1, 1, 1);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, hudTexture);
    glBegin(GL_QUADS);
    glTexCoord2f(1, 1);
    glVertex2f(1024, 768);
    glTexCoord2f(0, 1);
    glVertex2f(0, 768);
    glTexCoord2f(0, 0.25f);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0.25f);
    glVertex2f(1024, 0);
    glEnd();
    glEnable(GL_DEPTH_TEST);
    fountain.drawParticles(shared, particlesOn, framesPerSecond);
  }
  glEnable(GL_LIGHTING);
  glDisable(GL_BLEND);
}

std::string escapesText(int escaped, int target) {
  char text[32];
  std::snprintf(text, sizeof text, "%d/%d", escaped, target);
  return text;
}

std::string levelScoreText(int level, int score) {
  char text[64];
  std::snprintf(text, sizeof text, "Level - %d     Score - %d", level, score);
  return text;
}

void drawHudText(const BitmapFont& font2, int escaped, int target, int level, int score) {
  printText(font2, 508, 743, escapesText(escaped, target), 0, 1.0f, true);
  printText(font2, 22, 743, levelScoreText(level, score), 0, 1.0f, true);
}

void drawBanner(const BitmapFont& font, std::string_view text) {
  printText(font, bannerX(text.size()), 350, text, 0, 2.0f, true);
}

}  // namespace render

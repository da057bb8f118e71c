#include "render/hud.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "render/flat_canvas.h"
#include "render/gl_guards.h"
#include "render/particles.h"

namespace render {

namespace {

// The picture's coordinates at a point of the virtual screen: it spans the screen, its
// bottom quarter below the bottom edge. In a packed texture the row moves by the band's
// shift; with the picture's height a power of two (the packed one always is) the sums
// are exact, so every pixel filters the very texels the whole picture gives it.
void hudCorner(float x, float y, const HudLayout* layout = nullptr, const HudBand* band = nullptr) {
  float t = 0.25f + 0.75f * y / 768.0f;
  if (layout != nullptr && band != nullptr)
    t = (t * float(layout->pictureHeight) + float(band->rowShift)) / float(layout->packedHeight);
  glTexCoord2f(x / 1024.0f, t);
  glVertex2f(x, y);
}

int powerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

}  // namespace

std::vector<ScreenRect> hudPartsOf(const RgbaPicture& picture) {
  const int w = picture.width, h = picture.height;
  std::vector<ScreenRect> parts;
  if (w <= 0 || h <= 0 || picture.pixels.size() < std::size_t(w) * std::size_t(h) * 4) return parts;
  // The first and last column of each texel row with alpha above 0.
  std::vector<int> first(std::size_t(h), w), last(std::size_t(h), -1);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if (picture.pixels[(std::size_t(j) * std::size_t(w) + std::size_t(i)) * 4 + 3] > 0) {
        first[std::size_t(j)] = std::min(first[std::size_t(j)], i);
        last[std::size_t(j)] = i;
      }
  // A sample inside texel (i, j) filters texels i - 1 .. i + 1 of rows j - 1 .. j + 1 at
  // most, and the texture repeats: the columns of row j that can show anything.
  auto needed = [&](int j, int& from, int& to) {
    from = w, to = -1;
    for (int dj = -1; dj <= 1; ++dj) {
      const std::size_t row = std::size_t(((j + dj) % h + h) % h);
      if (last[row] < 0) continue;
      from = std::min(from, first[row] - 1), to = std::max(to, last[row] + 1);
      if (first[row] == 0) to = w - 1;
      if (last[row] == w - 1) from = 0;
    }
    from = std::max(from, 0), to = std::min(to, w - 1);
    return to >= from;
  };
  // From the texel row the screen's bottom edge crosses: each run of rows with something
  // to show becomes one rectangle as wide as its widest row.
  int bandFrom = -1, left = w, right = -1;
  auto closeBand = [&](int rowEnd) {
    if (bandFrom < 0) return;
    ScreenRect r;
    r.x0 = std::clamp(int(std::floor(1024.0 * left / w)), 0, 1024);
    r.x1 = std::clamp(int(std::ceil(1024.0 * (right + 1) / w)), 0, 1024);
    r.y0 = std::clamp(int(std::floor(1024.0 * bandFrom / h - 256.0)), 0, 768);
    r.y1 = std::clamp(int(std::ceil(1024.0 * rowEnd / h - 256.0)), 0, 768);
    if (r.x1 > r.x0 && r.y1 > r.y0) parts.push_back(r);
    bandFrom = -1, left = w, right = -1;
  };
  for (int j = h / 4; j < h; ++j) {
    int from = 0, to = 0;
    if (!needed(j, from, to)) {
      closeBand(j);
      continue;
    }
    if (bandFrom < 0) bandFrom = j;
    left = std::min(left, from), right = std::max(right, to);
  }
  closeBand(h);
  return parts;
}

PackedHud packHud(const RgbaPicture& picture) {
  PackedHud packed;
  const int w = picture.width, h = picture.height;
  packed.layout.pictureHeight = h;
  std::vector<std::pair<int, int>> rows;  // first picture row and count, per band
  int total = 0;
  for (const ScreenRect& r : hudPartsOf(picture)) {
    // The picture rows the rectangle's edges fall on, as hudCorner maps them.
    const double from = h * (0.25 + 0.75 * r.y0 / 768.0), to = h * (0.25 + 0.75 * r.y1 / 768.0);
    const int first = int(std::floor(from)) - kHudBandMargin;
    const int count = int(std::ceil(to)) + kHudBandMargin - first;
    packed.layout.bands.push_back({r, total - first});
    rows.emplace_back(first, count);
    total += count;
  }
  packed.layout.packedHeight = powerOfTwoAtLeast(std::max(total, 1));
  RgbaPicture& t = packed.texture;
  t.width = rows.empty() ? 1 : w;
  t.height = packed.layout.packedHeight;
  t.pixels.assign(std::size_t(t.width) * std::size_t(t.height) * 4, 0);
  const std::size_t rowBytes = std::size_t(w) * 4;
  int to = 0;
  for (const auto& [first, count] : rows)
    for (int i = 0; i < count; ++i, ++to) {
      const int from = ((first + i) % h + h) % h;
      std::copy_n(picture.pixels.begin() + std::ptrdiff_t(std::size_t(from) * rowBytes), rowBytes,
                  t.pixels.begin() + std::ptrdiff_t(std::size_t(to) * rowBytes));
    }
  return packed;
}

HudLayout loadHudTexture(GLuint* table, const char* path, int slot) {
  PackedHud packed;
  {
    const RgbaPicture picture = readRawRgba(path);
    packed = packHud(picture);
  }
  uploadRgbaTexture(table, slot, packed.texture);
  return std::move(packed.layout);
}

void drawHudOverlay(unsigned hudTexture, const std::optional<HudLayout>& layout, ParticleSystem& fountain,
                    const ParticleShared& shared, bool particlesOn, double framesPerSecond) {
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
    if (layout) {
      for (const HudBand& band : layout->bands) {
        const ScreenRect& r = band.screen;
        hudCorner(float(r.x1), float(r.y1), &*layout, &band);
        hudCorner(float(r.x0), float(r.y1), &*layout, &band);
        hudCorner(float(r.x0), float(r.y0), &*layout, &band);
        hudCorner(float(r.x1), float(r.y0), &*layout, &band);
      }
    } else {
      hudCorner(1024.0f, 768.0f);
      hudCorner(0.0f, 768.0f);
      hudCorner(0.0f, 0.0f);
      hudCorner(1024.0f, 0.0f);
    }
    glEnd();
    glEnable(GL_DEPTH_TEST);
    fountain.drawParticlesOnScreen(shared, particlesOn, framesPerSecond, 0, 0, 1024, 768);
  }
  glEnable(GL_LIGHTING);
  glDisable(GL_BLEND);
}

std::string escapesText(int escaped, int target) {
  char text[32];
  std::snprintf(text, sizeof text, "escaped %d/%d", escaped, target);
  return text;
}

std::string levelScoreText(std::string_view level, int score) {
  return std::string(level) + "     Score - " + std::to_string(score);
}

void drawHudText(const BitmapFont& font2, int escaped, int target, std::string_view level, int score) {
  printText(font2, kEscapesX, 743, escapesText(escaped, target), 0, 1.0f, true);
  printText(font2, 22, 743, levelScoreText(level, score), 0, 1.0f, true);
}

void drawBanner(const BitmapFont& font, std::string_view text) {
  printText(font, bannerX(text.size()), 350, text, 0, 2.0f, true);
}

void drawOverviewButton(const BitmapFont& font2, bool on) {
  const ScreenRect& r = kOverviewButton;
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  {
    FlatCanvas canvas;
    if (on) glColor4f(0.55f, 0.38f, 0.08f, 0.9f);
    else glColor4f(0.1f, 0.12f, 0.16f, 0.8f);
    canvas.quad(float(r.x0), float(r.y0), float(r.x1), float(r.y1));
    glColor4f(0.85f, 0.65f, 0.2f, 1.0f);
    canvas.lineLoop({{float(r.x0), float(r.y0)}, {float(r.x1), float(r.y0)}, {float(r.x1), float(r.y1)},
                     {float(r.x0), float(r.y1)}});
  }
  glPopAttrib();
  printText(font2, r.x0 + 10, r.y0 + 5, "Map", 0, 1.0f, true);
}

void drawFastForwardMark(const BitmapFont& font2) { printText(font2, 620, 743, ">>", 0, 1.0f, true); }

void drawPausedNotice(const BitmapFont& font, bool bannerShown) {
  constexpr std::string_view kPaused = "Paused";
  printText(font, bannerX(kPaused.size()), bannerShown ? 400 : 350, kPaused, 0, 2.0f, true);
}

}  // namespace render

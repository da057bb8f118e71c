// Every picture of grafika/: logo, menu backdrop, wall and ground textures, the HUD
// overlay, cursor, particle, and the model textures (jail, arrow, skins, paints).
#include <algorithm>
#include <cmath>

#include "atlas.h"
#include "bundle.h"
#include "noise.h"
#include "palette.h"
#include "text.h"

namespace content {
namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Shade factors of the three tile variants: lit, mid, dark.
constexpr float kShade[3] = {1.0f, 0.78f, 0.58f};

// Paints one atlas tile of a tilePx-square grid with fn(x, y) -> colour, x, y 0..tilePx.
template <class Fn>
void paintTile(Image& img, atlas::Tile tile, int tilePx, Fn fn) {
  // The tile's pixel origin is (col·tilePx, row·tilePx). fn gets tile-local coordinates, so one
  // lambda can paint any tile.
  for (int y = 0; y < tilePx; ++y)
    for (int x = 0; x < tilePx; ++x) img.set(tile.col * tilePx + x, tile.row * tilePx + y, fn(x, y));
}

// Outlined text: a dark rim drawn around, then the colour.
void outlinedText(Image& img, Face& face, float x, float y, const std::string& s, float size, Rgb fill,
                  Rgb rim, float rimWidth) {
  // Sixteen copies in the rim colour, at angles i·π/8 on a circle of radius rimWidth. The fill
  // drawn last covers their middle, so only a ring shows.
  for (int i = 0; i < 16; ++i) {
    const float a = i * 3.14159265f / 8;
    face.draw(img, x + std::cos(a) * rimWidth, y + std::sin(a) * rimWidth, s, size, rim);
  }
  face.draw(img, x, y, s, size, fill);
}

// Text filled with a vertical gradient from top to bottom colour.
void gradientText(Image& img, Face& face, float x, float y, const std::string& s, float size, Rgb top,
                  Rgb bottom) {
  // Glyphs are drawn white into a transparent layer to get their coverage. Each covered pixel then
  // gets the gradient colour blended with that coverage as alpha.
  Image layer(img.width, img.height, {}, 0.0f);
  face.draw(layer, x, y, s, size, {1, 1, 1});
  // The gradient runs from 0.75·size above y down to y and is clamped beyond. For size 92 at y 290
  // it covers rows 221..290.
  const float y0 = y - size * 0.75f, y1 = y;
  for (int py = 0; py < img.height; ++py)
    for (int px = 0; px < img.width; ++px) {
      const float a = layer.at(px, py)[3];
      if (a > 0) img.blend(px, py, mix(top, bottom, clamp01((py - y0) / (y1 - y0))), a);
    }
}

void stars(Image& img, int count, float maxY, uint64_t seed) {
  Rng rng(seed);
  for (int i = 0; i < count; ++i) {
    const float x = static_cast<float>(rng.range(0, img.width)), y = static_cast<float>(rng.range(0, maxY));
    const float b = static_cast<float>(rng.range(0.3, 1.0));
    const float r = static_cast<float>(rng.range(0.5, 1.3));
    // Alpha falls by up to 60% toward maxY, so a star halfway down gets 0.7·b.
    fillCircle(img, x, y, r, {1, 1, 0.95f}, b * (1 - y / maxY * 0.6f));
  }
}

void searchBeam(Image& img, float ox, float oy, float angleDeg, float spreadDeg, float length, float alpha) {
  // Angles are converted to radians. y grows downward, so negative angles point up: -50 points up
  // and right, -125 up and left. The triangle's apex is at the origin, with spreadDeg on each
  // side.
  const float a = angleDeg * 3.14159265f / 180, s = spreadDeg * 3.14159265f / 180;
  fillPolygon(img,
              {{ox, oy},
               {ox + std::cos(a - s) * length, oy + std::sin(a - s) * length},
               {ox + std::cos(a + s) * length, oy + std::sin(a + s) * length}},
              hex(0xFFF6C8), alpha);
}

// Stone blocks in courses; used by the wall texture and the jail.
Rgb stoneAt(float x, float y, float size, uint32_t seed, float shade) {
  // Courses are size/4 tall and blocks size/2 wide. For size 256 that gives 64 × 128 pixel blocks,
  // 4 pixels of mortar and a 6.4 pixel bevel band.
  const float rowH = size / 4, blockW = size / 2;
  const int row = static_cast<int>(std::floor(y / rowH));
  // Odd courses shift by half a block, staggering the joints.
  const float off = (row % 2) ? blockW / 2 : 0;
  const int col = static_cast<int>(std::floor((x + off) / blockW));
  const float fx = std::fmod(x + off, blockW), fy = std::fmod(y, rowH);
  const float mortar = size / 64;
  const float n = fractalNoise(x / size, y / size, 8, 4, seed);
  // One tone per block from its (col, row) hash, so blocks differ from each other but are even
  // inside.
  const float blockTone = latticeValue(col, row, seed + 7) * 0.18f;
  Rgb stone = mix(hex(0x8A857C), hex(0xB0A898), blockTone / 0.18f);
  stone = scale(stone, 0.82f + 0.3f * n);
  // Bevel: lighter top-left edge, darker bottom-right edge of each block.
  const float edge = size / 40;
  if (fy < mortar + edge || fx < mortar + edge) stone = scale(stone, 1.12f);
  if (fy > rowH - mortar - edge || fx > blockW - mortar - edge) stone = scale(stone, 0.8f);
  // Mortar comes after the bevel, so joints overwrite any bevel shading.
  if (fx < mortar || fy < mortar) stone = scale(hex(0x5A564E), 0.8f + 0.3f * n);
  return scale(stone, shade);
}

Image wallTexture() {
  const int n = 256;
  Image img(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) img.set(x, y, stoneAt(static_cast<float>(x), static_cast<float>(y), n, 11, 1.0f));
  // A darker capstone course along the top edge: wall tops and sides both read as built.
  for (int y = 0; y < n / 16; ++y)
    for (int x = 0; x < n; ++x) img.set(x, y, scale(img.rgb(x, y), 0.75f));
  return img;
}

Image groundTexture() {
  const int n = 512;
  Image img(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float u = static_cast<float>(x) / n, v = static_cast<float>(y) / n;
      // Period 4 shapes the patches and period 64 the fine grain. blades is one hash per pixel.
      const float large = fractalNoise(u, v, 4, 3, 21);
      const float fine = fractalNoise(u, v, 64, 3, 22);
      const float blades = latticeValue(x, y, 23);
      Rgb grass = mix(hex(0x3E6B2A), hex(0x6E8F3A), large);
      grass = scale(grass, 0.8f + 0.35f * fine + 0.1f * (blades - 0.5f));
      Rgb dirt = scale(mix(hex(0x6E5A40), hex(0x8C7656), fine), 0.9f + 0.2f * blades);
      // Dirt starts replacing grass where large passes 0.58 and replaces it fully by 0.66. large =
      // 0.62 gives an even mix.
      const float d = clamp01((large - 0.58f) / 0.08f);
      Rgb c = mix(grass, dirt, d);
      // About one pixel in seventy (a hash above 0.985) becomes a pebble.
      if (blades > 0.985f) c = mix(c, hex(0xB8B0A0), 0.7f);  // pebbles
      img.set(x, y, c);
    }
  return img;
}

// Layers are drawn back to front: sky, stars, moon, beams, wall, wire, bars, title, runners. Each
// covers the ones before it.
Image logoPicture() {
  const int n = 512;
  Image img(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      img.set(x, y, mix(hex(0x0A1430), hex(0x24304E), static_cast<float>(y) / n));
  stars(img, 140, 300, 31);
  fillCircle(img, 390, 110, 52, hex(0xF4F0D8));
  fillCircle(img, 372, 98, 10, hex(0xD8D2B8));
  fillCircle(img, 404, 130, 7, hex(0xD8D2B8));
  searchBeam(img, 60, 420, -50, 7, 500, 0.16f);
  searchBeam(img, 470, 430, -125, 6, 520, 0.12f);
  // Prison wall along the bottom.
  for (int y = 380; y < n; ++y)
    for (int x = 0; x < n; ++x)
      img.set(x, y, scale(stoneAt(static_cast<float>(x), static_cast<float>(y), 128, 41, 1), 0.45f));
  fillRect(img, 0, 372, 512, 384, hex(0x1A1A20));
  // Barbed wire on posts.
  for (int i = 0; i < 9; ++i) fillRect(img, 10.0f + i * 62, 340, 14.0f + i * 62, 374, hex(0x2A2A30));
  // Three wire strands, each wiggling ±2 rows along a sine.
  for (int k = 0; k < 3; ++k)
    for (int x = 0; x < n; x += 2)
      img.blend(x, 348 + k * 9 + static_cast<int>(std::sin(x * 0.21f + k) * 2), hex(0x50505A), 0.9f);
  // Bars over the middle band, one bent open.
  for (int i = 0; i < 11; ++i) {
    const float x = 36.0f + i * 44;
    // Bar 5, at x 256, is drawn as two segments bowed 20 pixels left at row 250.
    if (i == 5) {
      drawLine(img, x, 150, x - 20, 250, 9, hex(0x2C2C34), 0.85f);
      drawLine(img, x - 20, 250, x, 350, 9, hex(0x2C2C34), 0.85f);
    } else {
      drawLine(img, x, 150, x, 350, 9, hex(0x2C2C34), 0.85f);
    }
  }
  fillRect(img, 20, 146, 492, 158, hex(0x2C2C34), 0.9f);
  fillRect(img, 20, 344, 492, 356, hex(0x2C2C34), 0.9f);

  Face bold("DejaVuSans-Bold.ttf");
  const float size = 92;
  // The text is centred at x = (width − text width) / 2.
  const float w = bold.textWidth("KORVANA", size);
  // Rim and fill share one colour, so this draws a solid dark halo 7 pixels wide. The gradient
  // text drawn next at the same spot fills the letters.
  outlinedText(img, bold, (n - w) / 2, 290, "KORVANA", size, hex(0x101014), hex(0x101014), 7);
  gradientText(img, bold, (n - w) / 2, 290, "KORVANA", size, hex(0xFFF0A0), hex(0xE86A10));
  Face plain("DejaVuSans.ttf");
  const std::string sub = "a jailbreak puzzle";
  const float sw = plain.textWidth(sub, 24);
  outlinedText(img, plain, (n - sw) / 2, 330, sub, 24, hex(0xE8ECF4), hex(0x101014), 2);
  // Five runners along the bottom in their colours and patterns.
  for (int c = 0; c < kColourCount; ++c) {
    const float cx = 96.0f + c * 80, cy = 450;
    // Each runner is drawn white into a transparent 40 × 56 picture, then recoloured.
    Image fig(40, 56, {}, 0.0f);
    fillCircle(fig, 20, 9, 7, hex(0xE0A47A));
    fillRoundRect(fig, 10, 17, 30, 38, 4, {1, 1, 1});
    drawLine(fig, 15, 36, 8, 54, 6, {1, 1, 1});
    drawLine(fig, 25, 36, 33, 54, 6, {1, 1, 1});
    drawLine(fig, 11, 20, 2, 32, 5, {1, 1, 1});
    drawLine(fig, 29, 20, 38, 28, 5, {1, 1, 1});
    // Recolouring starts at row 17, so the head keeps its skin tone. Only covered pixels are
    // recoloured, mixing base and accent by the colour's pattern at an 8 pixel period, and their
    // alpha is kept.
    for (int y = 17; y < 56; ++y)
      for (int x = 0; x < 40; ++x) {
        float* p = fig.at(x, y);
        if (p[3] <= 0) continue;
        const Rgb col = mix(colourBase(c), colourAccent(c), patternAt(c, static_cast<float>(x), static_cast<float>(y), 8));
        p[0] = col.r;
        p[1] = col.g;
        p[2] = col.b;
      }
    // The runner's centre lands at (cx, 450), with runners 80 pixels apart from x 96 to 416.
    img.paste(fig, static_cast<int>(cx - 20), static_cast<int>(cy - 28));
  }
  return img;
}

Image menuPicture() {
  const int w = 1024, h = 768;
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float t = static_cast<float>(y) / h;
      img.set(x, y, mix(hex(0x060B1C), hex(0x1C2540), t));
    }
  stars(img, 380, 560, 51);
  fillCircle(img, 880, 120, 58, hex(0xEDE8D0));
  fillCircle(img, 862, 108, 11, hex(0xD0CAB0));
  fillCircle(img, 898, 140, 8, hex(0xD0CAB0));
  // Watchtowers at both sides with searchlight beams crossing the sky.
  for (int side = 0; side < 2; ++side) {
    // Towers stand at x 94 and 930, with beams at -38 and -140 degrees, so both lean inward over
    // the sky.
    const float tx = side ? 930.0f : 94.0f;
    fillRect(img, tx - 22, 420, tx + 22, 640, hex(0x14141A));
    fillPolygon(img, {{tx - 48, 420}, {tx + 48, 420}, {tx + 30, 380}, {tx - 30, 380}}, hex(0x1A1A22));
    fillRect(img, tx - 40, 380, tx + 40, 388, hex(0x24242C));
    fillCircle(img, tx, 400, 8, hex(0xFFF2B0));
    searchBeam(img, tx, 400, side ? -140.0f : -38.0f, 5, 900, 0.10f);
  }
  // The prison wall: stone, then a capstone line and barbed wire.
  for (int y = 560; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.set(x, y, scale(stoneAt(static_cast<float>(x), static_cast<float>(y), 160, 61, 1), 0.35f + 0.1f * (y - 560) / 208.0f));
  fillRect(img, 0, 552, 1024, 564, hex(0x15151A));
  for (int i = 0; i < 17; ++i) fillRect(img, 8.0f + i * 64, 512, 12.0f + i * 64, 554, hex(0x22222A));
  for (int k = 0; k < 3; ++k)
    for (int x = 0; x < w; ++x)
      img.blend(x, 520 + k * 11 + static_cast<int>(std::sin(x * 0.17f + k * 2) * 2), hex(0x40404A), 0.8f);
  // Dim the middle where the menu captions stand.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // An ellipse centred at (512, 470) with radii 420 and 300. d is 0 at its centre and 1 on its
      // edge, so the darkening falls from 35% to none.
      const float dx = (x - 512.0f) / 420, dy = (y - 470.0f) / 300;
      const float d = dx * dx + dy * dy;
      if (d < 1) img.blend(x, y, {0, 0, 0}, 0.35f * (1 - d));
    }
  Face bold("DejaVuSans-Bold.ttf");
  const float tw = bold.textWidth("KORVANA", 120);
  outlinedText(img, bold, (w - tw) / 2, 190, "KORVANA", 120, hex(0x0C0C10), hex(0x0C0C10), 8);
  gradientText(img, bold, (w - tw) / 2, 190, "KORVANA", 120, hex(0xFFF0A0), hex(0xD85A0C));
  return img;
}

// The HUD overlay, 1024 x 1024 so that rows 0..767 meet the virtual screen pixel for
// pixel (the bottom quarter of the picture is never shown).
Image hudPicture() {
  // Starts fully transparent; only the bars and buttons get alpha.
  Image img(1024, 1024, {0, 0, 0}, 0.0f);
  // Top bar behind the camera buttons.
  fillRoundRect(img, 656, -12, 936, 44, 12, hex(0x101824), 0.78f);
  fillRect(img, 664, 40, 928, 42, hex(0x6A84A8), 0.7f);
  Face bold("DejaVuSans-Bold.ttf");
  struct Button {
    int x0, x1;
    const char* label;
  };
  // The click areas (exclusive) of the four camera buttons, rows 7..35.
  const Button buttons[] = {{683, 715, "30"}, {750, 780, "20"}, {814, 842, "10"}, {878, 908, ""}};
  for (const Button& b : buttons) {
    // Half-pixel insets keep each drawn key inside its click area. The highlight below covers only
    // the upper half.
    fillRoundRect(img, b.x0 + 0.5f, 7.5f, b.x1 - 0.5f, 35.5f, 5, hex(0x2A3A54), 0.95f);
    fillRoundRect(img, b.x0 + 1.5f, 8.5f, b.x1 - 1.5f, 20, 4, hex(0x4A6288), 0.6f);
    const float cx = (b.x0 + b.x1) / 2.0f;
    // A small camera body above each label.
    fillRoundRect(img, cx - 7, 11, cx + 5, 19, 2, hex(0xD8E4F4));
    fillPolygon(img, {{cx + 5, 15}, {cx + 9, 11}, {cx + 9, 19}}, hex(0xD8E4F4));
    fillCircle(img, cx - 1, 15, 2.2f, hex(0x2A3A54));
    // A labelled button shows its label centred below the camera. The button with an empty label
    // gets a 3 × 2 grid of squares instead.
    if (*b.label) {
      const float lw = bold.textWidth(b.label, 12);
      bold.draw(img, cx - lw / 2, 32, b.label, 12, hex(0xFFE6A0));
    } else {
      // Straight down: a little grid seen from above.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) fillRect(img, cx - 7 + i * 5, 22.0f + j * 5, cx - 3 + i * 5, 26.0f + j * 5, hex(0xFFE6A0));
    }
  }
  // Bottom bar behind the two text lines (their glyph rows are 743..759).
  fillRect(img, 0, 734, 1024, 768, hex(0x0C121C), 0.72f);
  fillRect(img, 0, 734, 1024, 736, hex(0x6A84A8), 0.7f);
  fillRoundRect(img, 496, 739, 596, 764, 6, hex(0x2A3A54), 0.6f);
  return img;
}

// The pointer: picture (tinted, added) and mask (multiplied).
void cursorPictures(Image& picture, Image& mask) {
  const int n = 32;
  const std::vector<std::pair<float, float>> shape = {{1, 1}, {1, 24}, {7, 18.5f}, {11.5f, 28}, {15.5f, 26}, {11, 16.8f}, {19, 16.8f}};
  Image body(n, n, {}, 0.0f);
  fillPolygon(body, shape, {1, 1, 1});
  // The mask starts white and the picture black everywhere off the pointer.
  mask = Image(n, n, {1, 1, 1});
  picture = Image(n, n, {0, 0, 0});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // The mask is the body grown by one pixel: a dark rim around the tinted pointer.
      float grown = 0;
      // A 3 × 3 maximum of coverage. Pixels touching the body join it, and the mask turns black
      // where the result exceeds 0.35.
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (x + dx >= 0 && y + dy >= 0 && x + dx < n && y + dy < n) grown = std::max(grown, body.at(x + dx, y + dy)[3]);
      mask.set(x, y, grown > 0.35f ? Rgb{0, 0, 0} : Rgb{1, 1, 1});
      float inner = 1;
      // A 3 × 3 minimum, with pixels outside the picture counting as 0. The tinted picture shrinks
      // one pixel inside the mask's black area, leaving a dark rim.
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          inner = std::min(inner, (x + dx >= 0 && y + dy >= 0 && x + dx < n && y + dy < n) ? body.at(x + dx, y + dy)[3] : 0.0f);
      // Brightness falls toward the bottom: 12.5% less at row 16.
      const float g = inner * (1.0f - 0.25f * y / n);
      picture.set(x, y, {g, g, g});
    }
}

Image particlePicture() {
  const int n = 64;
  Image img(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float dx = (x + 0.5f - n / 2.0f) / (n / 2.0f), dy = (y + 0.5f - n / 2.0f) / (n / 2.0f);
      const float d2 = dx * dx + dy * dy;
      // 1 at the centre, about 0.10 at d² = 0.5, and exactly 0 on and outside the unit circle.
      const float v = d2 >= 1 ? 0 : std::exp(-3.2f * d2) * (1 - d2);
      img.set(x, y, {v, v, v});
    }
  return img;
}

Image jailTexture() {
  // Tiles are 128 pixels, kTiles to a side. The fill colour shows wherever no tile is painted.
  const int t = 128, n = t * atlas::kTiles;
  Image img(n, n, hex(0x202020));
  for (int s = 0; s < 3; ++s) {
    paintTile(img, atlas::kStone[s], t, [&](int x, int y) { return stoneAt(static_cast<float>(x), static_cast<float>(y), t, 71, kShade[s]); });
    paintTile(img, atlas::kPlinth[s], t, [&](int x, int y) {
      // Half-scale coordinates make the plinth blocks twice as large, and the result is dimmed to
      // 70%.
      return scale(stoneAt(static_cast<float>(x) * 0.5f, static_cast<float>(y) * 0.5f, t, 72, kShade[s]), 0.7f);
    });
    paintTile(img, atlas::kRoof[s], t, [&](int x, int y) {
      // 16-pixel courses, with every other course shifted 8 pixels. The lower 4 rows of each
      // course and a 1.5 pixel left edge are darkened.
      const float fy = std::fmod(static_cast<float>(y), 16.0f), fx = std::fmod(x + (y / 16 % 2) * 8.0f, 16.0f);
      Rgb c = mix(hex(0x6A2A1E), hex(0x8E3E2A), fractalNoise(x / 128.0f, y / 128.0f, 8, 2, 73));
      if (fy > 12) c = scale(c, 0.6f);
      if (fx < 1.5f) c = scale(c, 0.7f);
      return scale(c, kShade[s]);
    });
  }
  paintTile(img, atlas::kWindow, t, [&](int x, int y) {
    Rgb c = stoneAt(static_cast<float>(x), static_cast<float>(y), t, 74, 0.9f);
    // An opening of about 72 × 88 pixels, with bars 5 pixels wide every 18 pixels.
    if (x > 28 && x < 100 && y > 20 && y < 108) {
      c = mix(hex(0x1A1A10), hex(0x8A7A30), 0.35f * clamp01(1 - (y - 20) / 88.0f));
      if ((x - 28) % 18 < 5) c = hex(0x3A3A40);
    }
    return c;
  });
  paintTile(img, atlas::kDoorway, t, [&](int x, int y) {
    Rgb c = hex(0x0C0C0E);
    if ((x % 21) < 4 || y % 40 < 4) c = hex(0x4A4A52);
    return c;
  });
  paintTile(img, atlas::kDark, t, [&](int, int) { return hex(0x0A0A0C); });
  paintTile(img, atlas::kTowerTop, t, [&](int x, int y) {
    // Brightest at the tile centre, fully dark from 64 pixels out.
    const float d = std::hypot(x - 64.0f, y - 64.0f) / 64;
    return mix(hex(0xFFF6C0), hex(0x8A7A40), clamp01(d));
  });
  // A sign over the gate, two tiles wide.
  Face bold("DejaVuSans-Bold.ttf");
  // The sign spans two tiles across from kSign, so its text is centred at sx + t, where the two
  // tiles meet.
  const int sx = atlas::kSign.col * t, sy = atlas::kSign.row * t;
  fillRect(img, static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sx + 2 * t), static_cast<float>(sy + t), hex(0x1E2A3E));
  fillRect(img, sx + 6.0f, sy + 6.0f, sx + 2.0f * t - 6, sy + t - 6.0f, hex(0x2E3E5A));
  const float w = bold.textWidth("PRISON", 52);
  bold.draw(img, sx + t - w / 2, sy + 84.0f, "PRISON", 52, hex(0xF0E6C0));
  return img;
}

// plan is taken by value and rewritten in place to pixels: x -1..1 maps to 0..3t and y -1..1 to
// 0..128. The tip (0, -0.96) lands at (1.5t, 2.56).
Image arrowTexture(std::vector<std::pair<float, float>> plan) {
  const int n = 128, t = n / atlas::kTiles;
  Image img(n, n, hex(0x6A4A10));
  // Plan view over the left three tile columns: model x -1..1 -> 0..96, y -1..1 -> 0..128.
  for (auto& [x, y] : plan) {
    x = (x + 1) / 2 * 3 * t;
    y = (y + 1) / 2 * n;
  }
  fillPolygon(img, plan, hex(0xFFF2C0));
  // The inner face: the same outline shrunk towards the centre.
  std::vector<std::pair<float, float>> inner = plan;
  // The centre is the plain average of the vertices, not the area centroid.
  float cx = 0, cy = 0;
  for (auto [x, y] : plan) {
    cx += x;
    cy += y;
  }
  cx /= plan.size();
  cy /= plan.size();
  for (auto& [x, y] : inner) {
    // Shrinks to 80% across and 86% along, so the rim is wider at the sides.
    x = cx + (x - cx) * 0.8f;
    y = cy + (y - cy) * 0.86f;
  }
  Image face(n, n, {}, 0.0f);
  fillPolygon(face, inner, {1, 1, 1});
  // The face gradient is blended only over the first three tile columns, where the plan lies.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < 3 * t; ++x) {
      const float a = face.at(x, y)[3];
      if (a > 0) img.blend(x, y, mix(hex(0xFFD24A), hex(0xF08A10), static_cast<float>(y) / n), a);
    }
  paintTile(img, atlas::kArrowSide, t, [&](int, int y) { return mix(hex(0xC06A10), hex(0x7A3A08), y / 32.0f); });
  return img;
}

Image convictSkin(int colour) {
  const int t = 64, n = t * atlas::kTiles;
  Image img(n, n, hex(0x303030));
  const Rgb skin = hex(0xE0A47A), hair = hex(0x3A2A1E), shoe = hex(0x26262A);
  for (int s = 0; s < 3; ++s) {
    paintTile(img, atlas::kUniform[s], t, [&](int x, int y) {
      const float p = patternAt(colour, static_cast<float>(x), static_cast<float>(y), 16);
      // Per-pixel grain of ±8% around 1.
      const float grain = 0.92f + 0.16f * latticeValue(x, y, 81);
      return scale(mix(colourBase(colour), colourAccent(colour), p), kShade[s] * grain);
    });
    paintTile(img, atlas::kSkin[s], t, [&](int x, int y) { return scale(skin, kShade[s] * (0.95f + 0.1f * latticeValue(x, y, 82))); });
    // Sampling the hash at y/3 stretches each value over three rows, giving streaks.
    paintTile(img, atlas::kHair[s], t, [&](int x, int y) { return scale(hair, kShade[s] * (0.8f + 0.4f * latticeValue(x, y / 3, 83))); });
    // Rows below 52 darken to 60%.
    paintTile(img, atlas::kShoe[s], t, [&](int, int y) { return scale(shoe, kShade[s] * (y > 52 ? 0.6f : 1.0f)); });
  }
  // The face, seen from the front: hair line, eyes, brows, stubble and mouth.
  const int fx = atlas::kFace.col * t, fy = atlas::kFace.row * t;
  // The face tile is drawn directly at its pixel origin: skin, a hair band over the top 14 rows,
  // then eyes at x offsets 20 and 44.
  fillRect(img, static_cast<float>(fx), static_cast<float>(fy), static_cast<float>(fx + t), static_cast<float>(fy + t), skin);
  fillRect(img, static_cast<float>(fx), static_cast<float>(fy), static_cast<float>(fx + t), fy + 14.0f, hair);
  for (int e = 0; e < 2; ++e) {
    const float ex = fx + 20.0f + e * 24;
    fillCircle(img, ex, fy + 28.0f, 5, {1, 1, 1});
    fillCircle(img, ex + 1, fy + 28.0f, 3, hex(0x1A1A1A));
    drawLine(img, ex - 7, fy + 19.0f, ex + 6, fy + 20.0f, 3, hair);
  }
  fillRect(img, fx + 8.0f, fy + 40.0f, fx + 56.0f, fy + 60.0f, hex(0x8A6A58), 0.35f);
  drawLine(img, fx + 22.0f, fy + 50.0f, fx + 42.0f, fy + 49.0f, 3, hex(0x6A3A2A));
  // The chest patch: a white badge with the colour's pattern repeated large.
  paintTile(img, atlas::kNumber, t, [&](int x, int y) {
    // Inside the badge the pattern alternates white with the base colour at a 12 pixel period.
    // Outside it, the tile matches the uniform's 16 pixel pattern.
    const bool badge = x > 14 && x < 50 && y > 14 && y < 50;
    if (!badge) return mix(colourBase(colour), colourAccent(colour), patternAt(colour, static_cast<float>(x), static_cast<float>(y), 16));
    return mix(hex(0xF4F4F0), colourBase(colour), patternAt(colour, static_cast<float>(x), static_cast<float>(y), 12));
  });
  return img;
}

Image carPaint(int colour) {
  const int t = 64, n = t * atlas::kTiles;
  Image img(n, n, hex(0x202020));
  for (int s = 0; s < 3; ++s) {
    paintTile(img, atlas::kPaint[s], t, [&](int x, int y) {
      const float p = patternAt(colour, static_cast<float>(x), static_cast<float>(y), 16);
      Rgb c = mix(colourBase(colour), colourAccent(colour), p);
      // A highlight band along x + y = 40 with a Gaussian width of 10: factor 1.25 on the line and
      // about 1.09 at x + y = 50.
      const float gloss = 1.0f + 0.25f * std::exp(-std::pow((x + y - 40.0f) / 10.0f, 2.0f));
      return scale(c, kShade[s] * gloss);
    });
    paintTile(img, atlas::kGlass[s], t, [&](int x, int y) {
      Rgb c = mix(hex(0x5A7A9A), hex(0x1A2A3A), y / 64.0f);
      // A pale streak where x − 0.6y lies within 4 of 20.
      if (std::fabs(x - y * 0.6f - 20) < 4) c = mix(c, {1, 1, 1}, 0.45f);
      return scale(c, kShade[s]);
    });
    paintTile(img, atlas::kTyre[s], t, [&](int x, int y) {
      Rgb c = hex(0x1C1C1E);
      if ((x / 6 + y / 6) % 2 == 0) c = hex(0x2A2A2E);
      return scale(c, kShade[s]);
    });
    paintTile(img, atlas::kChrome[s], t, [&](int, int y) { return scale(mix(hex(0xE8EAF0), hex(0x7A7C84), y / 64.0f), kShade[s]); });
  }
  paintTile(img, atlas::kLamp, t, [&](int x, int y) {
    // A lamp disc of radius 30 around the tile centre, with the rim colour outside it.
    const float d = std::hypot(x - 32.0f, y - 32.0f) / 30;
    return d < 1 ? mix(hex(0xFFFFF0), hex(0xF0D070), d) : hex(0x9A9CA4);
  });
  paintTile(img, atlas::kTailLamp, t, [&](int x, int y) {
    const float d = std::hypot(x - 32.0f, y - 32.0f) / 30;
    return d < 1 ? mix(hex(0xFF6050), hex(0x900E0A), d) : hex(0x5A1010);
  });
  paintTile(img, atlas::kGrille, t, [&](int, int y) { return (y % 8) < 4 ? hex(0x101012) : hex(0x8A8C94); });
  return img;
}

}  // namespace

// The arrow's outline in plan, shared with the model so texture and shape agree.
std::vector<std::pair<float, float>> arrowPlan() {
  // Seven vertices: the tip at y -0.96, the head ±0.8 wide at y -0.1, and the shaft ±0.34 wide
  // down to y 0.94.
  return {{0.0f, -0.96f}, {0.8f, -0.1f}, {0.34f, -0.1f}, {0.34f, 0.94f}, {-0.34f, 0.94f}, {-0.34f, -0.1f}, {-0.8f, -0.1f}};
}

void makePictures(Bundle& out) {
  Image logo = logoPicture();
  // Each picture is encoded into the bundle before it is moved into show, and that order must
  // hold.
  out.add("grafika/logo.bmp", encodeBmp24(logo));
  out.show("logo.bmp", std::move(logo));

  // Drawn at the screen's size, stored at the power-of-two height its upload scales it
  // to, so that the game skips that rescale at start-up and shows the same backdrop.
  Image menu = menuPicture();
  // The file holds the rows stretched to height 1024, while the sheet shows the unstretched 1024 ×
  // 768 picture.
  out.add("grafika/menu.bmp", encodeBmp24(stretchedRows(menu, 1024)));
  out.show("menu.bmp", std::move(menu));

  Image box = wallTexture();
  out.add("grafika/box.bmp", encodeBmp24(box));
  out.show("box.bmp", std::move(box));

  Image ground = groundTexture();
  out.add("grafika/map.bmp", encodeBmp24(ground));
  out.show("map.bmp", std::move(ground));

  Image hud = hudPicture();
  out.add("grafika/interface.dat", encodeRawRgba(hud));
  // On the sheet, the overlay over a checker board shows where it is transparent.
  Image hudView(1024, 768);
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) hudView.set(x, y, ((x / 32 + y / 32) % 2) ? hex(0x808080) : hex(0xA0A0A0));
  hudView.paste(hud, 0, 0);
  out.show("interface.dat (shown part)", std::move(hudView));

  Image cursor, cursorMask;
  cursorPictures(cursor, cursorMask);
  {
    // 16 grey levels at 4 bits per pixel; the mask at 1 bit per pixel.
    std::vector<Rgb> grey16(16);
    for (int i = 0; i < 16; ++i) grey16[i] = {i / 15.0f, i / 15.0f, i / 15.0f};
    std::vector<uint8_t> idx(32 * 32), maskIdx(32 * 32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        // Grey is quantised to 16 levels: a value of 0.5 gives 7.5, which lround takes to index 8.
        idx[y * 32 + x] = static_cast<uint8_t>(std::lround(clamp01(cursor.rgb(x, y).r) * 15));
        // Index 1, the white entry, where the mask is light; 0 where it is black.
        maskIdx[y * 32 + x] = cursorMask.rgb(x, y).r > 0.5f ? 1 : 0;
      }
    out.add("grafika/cursor.bmp", encodeBmpIndexed(32, 32, idx, grey16, 4));
    out.add("grafika/cursorm.bmp", encodeBmpIndexed(32, 32, maskIdx, {{0, 0, 0}, {1, 1, 1}}, 1));
  }
  out.show("cursor.bmp", std::move(cursor));
  out.show("cursorm.bmp", std::move(cursorMask));

  Image particle = particlePicture();
  out.add("grafika/particle.bmp", encodeBmpGrey8(particle));
  out.show("particle.bmp", std::move(particle));

  Image jail = jailTexture();
  out.add("grafika/jail.bmp", encodeBmp24(jail));
  out.show("jail.bmp", std::move(jail));

  Image arrow = arrowTexture(arrowPlan());
  out.add("grafika/arrow.bmp", encodeBmp24(arrow));
  out.show("arrow.bmp", std::move(arrow));

  for (int c = 0; c < kColourCount; ++c) {
    // File numbers come from kFileNumber, so colour 0 is written as vezen2.bmp and Auto_002.bmp.
    const std::string skinName = "vezen" + std::to_string(kFileNumber[c]) + ".bmp";
    Image skin = convictSkin(c);
    out.add("grafika/" + skinName, encodeBmp24(skin));
    out.show(skinName + " (" + kColourNames[c] + ")", std::move(skin));
  }
  for (int c = 0; c < kColourCount; ++c) {
    const std::string paintName = "Auto_00" + std::to_string(kFileNumber[c]) + ".bmp";
    Image paint = carPaint(c);
    out.add("grafika/" + paintName, encodeBmp24(paint));
    out.show(paintName + " (" + kColourNames[c] + ")", std::move(paint));
  }
}

}  // namespace content

// The four font sheets: 16 x 16 cells, colour glyphs of codes 32..159 in rows 0..7
// and their masks (dark glyph on white) in rows 8..15.
#include <algorithm>
#include <cmath>

#include "bundle.h"
#include "text.h"

namespace content {
namespace {

inline constexpr int kMarkCode = 149;

struct FontStyle {
  const char* file;       // output name
  const char* face;       // DejaVu face
  int cell;               // pixels per cell
  Rgb top, bottom;        // glyph colour gradient
  int maskRadius;         // how far the dark mask reaches around a glyph
};

// Coverage of one character laid into a cell-sized buffer.
std::vector<float> cellCoverage(Face& face, int code, int cell) {
  std::vector<float> cov(static_cast<size_t>(cell) * cell, 0.0f);
  const float em = cell * 0.82f;
  const float baseline = std::round(cell * 0.77f);
  if (code == kMarkCode) {
    // A tick, drawn rather than taken from the font.
    Image tick(cell, cell, {}, 0.0f);
    const float w = std::max(1.6f, cell * 0.13f);
    drawLine(tick, cell * 0.12f, cell * 0.50f, cell * 0.26f, cell * 0.70f, w, {1, 1, 1});
    drawLine(tick, cell * 0.26f, cell * 0.70f, cell * 0.54f, cell * 0.18f, w, {1, 1, 1});
    for (int y = 0; y < cell; ++y)
      for (int x = 0; x < cell; ++x) cov[static_cast<size_t>(y) * cell + x] = tick.at(x, y)[3];
    return cov;
  }
  if (code < 33 || code > 126) return cov;
  const Coverage g = face.glyph(static_cast<uint32_t>(code), em);
  // Centre the glyph in the 10/16 of the cell that printing advances by.
  const float box = cell * 10.0f / 16.0f;
  const int ox = static_cast<int>(std::lround((box - g.advance) / 2)) + g.left;
  const int oy = static_cast<int>(baseline) - g.top;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      // Keep a one-pixel border free so linear filtering never picks up a neighbour.
      const int cx = std::clamp(ox + x, 1, cell - 2), cy = std::clamp(oy + y, 1, cell - 2);
      float& dst = cov[static_cast<size_t>(cy) * cell + cx];
      dst = std::max(dst, g.at(x, y));
    }
  return cov;
}

Image fontSheet(const FontStyle& style) {
  Face face(style.face);
  const int cell = style.cell;
  Image img(cell * 16, cell * 16, {0, 0, 0});
  // Mask rows start white everywhere.
  fillRect(img, 0, cell * 8.0f, cell * 16.0f, cell * 16.0f, {1, 1, 1});
  for (int code = 32; code < 160; ++code) {
    const std::vector<float> cov = cellCoverage(face, code, cell);
    const int colourCell = code - 32, maskCell = code + 96;
    const int cx = (colourCell % 16) * cell, cy = (colourCell / 16) * cell;
    const int mx = (maskCell % 16) * cell, my = (maskCell / 16) * cell;
    const int r = style.maskRadius;
    for (int y = 0; y < cell; ++y)
      for (int x = 0; x < cell; ++x) {
        const float a = cov[static_cast<size_t>(y) * cell + x];
        const float t = std::clamp((y - cell * 0.15f) / (cell * 0.65f), 0.0f, 1.0f);
        img.set(cx + x, cy + y, scale(mix(style.top, style.bottom, t), a));
        // The mask is the glyph grown by r pixels, so text keeps a dark rim on any backdrop.
        float grown = 0;
        for (int dy = -r; dy <= r; ++dy)
          for (int dx = -r; dx <= r; ++dx) {
            const int sx = x + dx, sy = y + dy;
            if (sx < 1 || sy < 1 || sx > cell - 2 || sy > cell - 2) continue;
            const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
            if (d > r + 0.5f) continue;
            grown = std::max(grown, cov[static_cast<size_t>(sy) * cell + sx] * std::min(1.0f, r + 1.0f - d));
          }
        const float m = 1.0f - std::min(1.0f, grown);
        img.set(mx + x, my + y, {m, m, m});
      }
  }
  return img;
}

}  // namespace

void makeFonts(Bundle& out) {
  const FontStyle styles[] = {
      // The centred level banner, printed at scale 2.
      {"font", "DejaVuSansMono-Bold.ttf", 16, hex(0xFFF3A0), hex(0xFF9A1A), 1},
      // HUD counters, credit lines, lists and the name field.
      {"font2", "DejaVuSansMono.ttf", 16, hex(0xFFFFFF), hex(0xC8D4E0), 1},
      // Numbers of the score screens.
      {"font3", "DejaVuSansMono-Bold.ttf", 16, hex(0xB8F4FF), hex(0x3AA8E0), 1},
      // Menu buttons: size 5, so big cells for crisp captions.
      {"font4", "DejaVuSansMono-Bold.ttf", 64, hex(0xFFE9B0), hex(0xE07A12), 3},
  };
  for (const FontStyle& s : styles) {
    Image sheet = fontSheet(s);
    out.add(std::string("grafika/") + s.file + ".bmp", encodeBmp24(sheet));
    out.show(std::string(s.file) + ".bmp", std::move(sheet));
  }
}

}  // namespace content

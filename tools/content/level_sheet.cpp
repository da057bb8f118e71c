// Plans of maps seen from above, for people to compare levels at a glance: walls, open
// ground, the jail, cars in their colours and arrows with the headings they allow
// (turnable ones on green, fixed ones on grey).
#include "level_sheet.h"

#include <cmath>

#include "levelfiles/arrows.h"
#include "palette.h"
#include "text.h"

namespace content {

namespace {

// 12 pixels per cell; 25 cells a side gives a 300-pixel plan.
constexpr int kCell = 12;
constexpr int kPlan = 25 * kCell;

// Heading 0..3 as a step on the picture (row 0 at the top, so heading 0 points down).
constexpr float kStepX[4] = {0, -1, 0, 1};
constexpr float kStepY[4] = {1, 0, -1, 0};

// Draws a triangle pointing along the heading: its tip is 0.46 cell from the centre and its base
// 0.12 cell out, 0.22 cell to each side. For heading 0 the tip lands at (cx, cy + 5.52) and the
// base corners at (cx ± 2.64, cy + 1.44).
void arrowHead(Image& img, float cx, float cy, int heading, Rgb colour) {
  const float dx = kStepX[heading], dy = kStepY[heading];
  const float tip = 0.46f * kCell, base = 0.12f * kCell, half = 0.22f * kCell;
  const float px = -dy, py = dx;  // across the heading
  fillPolygon(img,
              {{cx + dx * tip, cy + dy * tip},
               {cx + dx * base + px * half, cy + dy * base + py * half},
               {cx + dx * base - px * half, cy + dy * base - py * half}},
              colour);
}

}  // namespace

// Cells are tested in the order wall, jail, car, floor; a cell that is none of these keeps the
// page background.
Image levelPlan(const levelfiles::MapData& map) {
  Image img(kPlan, kPlan, hex(0x3A3430));
  const Rgb ground = hex(0xD8CCAE), wall = hex(0x5A4E44), jail = hex(0x8A3A34);
  for (int x = 0; x < 25; ++x)
    for (int y = 0; y < 25; ++y) {
      const levelfiles::MapCell& c = map.at(x, y);
      const float x0 = static_cast<float>(x * kCell), y0 = static_cast<float>(y * kCell);
      // The jail block is x 8..16 in rows 23 and 24; the gate cell (12, 23) is left out and drawn
      // like any other ground.
      const bool inJail = x >= 8 && x <= 16 && y >= 23 && !(x == 12 && y == 23);
      if (c.wall) {
        fillRect(img, x0, y0, x0 + kCell, y0 + kCell, wall);
        // A one-pixel inset 1.15 times brighter gives each wall a raised edge.
        fillRect(img, x0 + 1, y0 + 1, x0 + kCell - 1, y0 + kCell - 1, scale(wall, 1.15f));
      } else if (inJail) {
        fillRect(img, x0, y0, x0 + kCell, y0 + kCell, jail);
        drawLine(img, x0 + 2, y0 + 2, x0 + kCell - 2, y0 + kCell - 2, 1.2f, hex(0xE0B0A0));
        drawLine(img, x0 + kCell - 2, y0 + 2, x0 + 2, y0 + kCell - 2, 1.2f, hex(0xE0B0A0));
      } else if (c.car) {
        fillRect(img, x0, y0, x0 + kCell, y0 + kCell, ground);
        fillRoundRect(img, x0 + 0.5f, y0 + 0.5f, x0 + kCell - 0.5f, y0 + kCell - 0.5f, 3, hex(0xF4F0E8));
        fillRoundRect(img, x0 + 1.5f, y0 + 1.5f, x0 + kCell - 1.5f, y0 + kCell - 1.5f, 2.5f, colourBase(c.colour));
      } else if (c.floor) {
        fillRect(img, x0, y0, x0 + kCell, y0 + kCell, ground);
        if (c.arrow) {
          // Arrows with arrowKind above 9 get the grey plate, the rest the green one.
          const bool fixed = c.arrowKind > 9;
          fillRoundRect(img, x0 + 0.5f, y0 + 0.5f, x0 + kCell - 0.5f, y0 + kCell - 0.5f, 2,
                        fixed ? hex(0x9A9A9A) : hex(0x4CB050));
          // One head per allowed heading, all from the cell centre, so an arrow that can turn
          // shows several heads.
          for (int h : levelfiles::playHeadings(c)) arrowHead(img, x0 + kCell / 2.0f, y0 + kCell / 2.0f, h, hex(0x101010));
        }
      }
    }
  return img;
}

// rows = ceil(n / columns): 7 plans in 3 columns give 3 rows and a page 3 × (300 + 14) + 14 = 956
// pixels wide.
Image levelSheet(const std::vector<LabelledPlan>& plans, int columns) {
  const int pad = 14, label = 24;
  const int n = static_cast<int>(plans.size());
  const int rows = (n + columns - 1) / columns;
  Image page(columns * (kPlan + pad) + pad, rows * (kPlan + pad + label) + pad, hex(0x28282C));
  Face face("DejaVuSans.ttf");
  for (int i = 0; i < n; ++i) {
    // The label sits 17 pixels below its plan, inside the 24-pixel band each row keeps for it.
    const int cx = pad + (i % columns) * (kPlan + pad), cy = pad + (i / columns) * (kPlan + pad + label);
    page.paste(levelPlan(plans[i].map), cx, cy);
    face.draw(page, static_cast<float>(cx), static_cast<float>(cy + kPlan + 17), plans[i].label, 14,
              {0.92f, 0.92f, 0.92f});
  }
  return page;
}

}  // namespace content

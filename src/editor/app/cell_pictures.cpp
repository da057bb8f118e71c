#include "editor/app/cell_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <vector>

#include "editor/brush_palette.h"

namespace editor {
namespace {

constexpr int kSize = kCellPixels;  // 28
constexpr double kMid = kSize / 2.0;

// Directions as the labels name them.
enum class Dir { Left, Up, Right, Down };

QImage blank(QColor fill) {
  QImage img(kSize, kSize, QImage::Format_RGB32);
  img.fill(fill);
  return img;
}

void border(QPainter& p, QColor c) {
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(c, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(0, 0, kSize - 1, kSize - 1);
}

QPointF unit(Dir d) {
  switch (d) {
    case Dir::Left: return {-1, 0};
    case Dir::Up: return {0, -1};
    case Dir::Right: return {1, 0};
    case Dir::Down: return {0, 1};
  }
  return {};
}

// A shaft from `from` to `tip` with a solid head at the tip.
void arrow(QPainter& p, QPointF from, QPointF tip, Dir d) {
  const QPointF u = unit(d);
  const QPointF side(-u.y(), u.x());
  const double head = 6.5, half = 5.0;
  p.setPen(QPen(Qt::black, 2.6, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
  p.drawLine(from, tip - u * (head - 1));
  QPainterPath tri;
  tri.moveTo(tip);
  tri.lineTo(tip - u * head + side * half);
  tri.lineTo(tip - u * head - side * half);
  tri.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawPath(tri);
}

QImage arrowPicture(std::initializer_list<Dir> fromCentre, bool single) {
  QImage img = blank(QColor(46, 158, 62));
  QPainter p(&img);
  border(p, QColor(24, 96, 34));
  p.setRenderHint(QPainter::Antialiasing, true);
  const QPointF centre(kMid, kMid);
  const double reach = kMid - 2.5;
  for (Dir d : fromCentre) {
    const QPointF u = unit(d);
    // A single fixed arrow crosses the whole cell; the turnable ones grow from the middle.
    arrow(p, single ? centre - u * reach : centre, centre + u * reach, d);
  }
  if (!single) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(centre, 2.2, 2.2);
  }
  return img;
}

// A turning arrow as the game shows it when the level starts: one arrow in the heading
// it starts in; short stubs mark the other headings clicks turn it to.
QImage turningArrowPicture(const std::vector<int>& headings) {
  static constexpr Dir kOfHeading[4] = {Dir::Down, Dir::Left, Dir::Up, Dir::Right};
  QImage img = blank(QColor(46, 158, 62));
  QPainter p(&img);
  border(p, QColor(24, 96, 34));
  p.setRenderHint(QPainter::Antialiasing, true);
  const QPointF centre(kMid, kMid);
  const double reach = kMid - 2.5;
  for (size_t i = 1; i < headings.size(); ++i) {
    const QPointF u = unit(kOfHeading[headings[i] & 3]);
    p.setPen(QPen(QColor(16, 70, 24), 2.0, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(centre + u * (reach - 5), centre + u * reach);
  }
  if (!headings.empty()) {
    const Dir start = kOfHeading[headings.front() & 3];
    arrow(p, centre - unit(start) * (reach - 6), centre + unit(start) * reach, start);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawEllipse(centre, 2.2, 2.2);
  return img;
}

QImage nothingPicture() {
  QImage img = blank(Qt::black);
  QPainter p(&img);
  border(p, QColor(128, 128, 128));
  return img;
}

QImage wallPicture() {
  QImage img = blank(QColor(120, 106, 88));
  QPainter p(&img);
  // Small deterministic speckle, then courses of stones with darker mortar.
  unsigned seed = 12345;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int d = static_cast<int>((seed >> 16) % 25) - 12;
      img.setPixel(x, y, qRgb(138 + d, 122 + d, 100 + d));
    }
  p.setPen(QPen(QColor(72, 62, 50), 1));
  const int course = 7;
  for (int row = 0; row * course < kSize; ++row) {
    const int y = row * course;
    p.drawLine(0, y, kSize - 1, y);
    const int offset = (row % 2) ? 5 : 12;
    for (int x = offset; x < kSize; x += 14) p.drawLine(x, y, x, std::min(y + course, kSize - 1));
  }
  p.setPen(QPen(QColor(170, 156, 132), 1));
  for (int row = 0; row * course < kSize; ++row) p.drawLine(0, row * course + 1, kSize - 1, row * course + 1);
  return img;
}

QImage jailPicture() {
  // A cell behind bars: a dark room, iron bars and a cross bar, so the block reads as
  // the jail and not as a mistake.
  QImage img = blank(QColor(52, 48, 44));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(0, 0, kSize, 3, QColor(96, 96, 100));
  p.fillRect(0, kSize - 3, kSize, 3, QColor(96, 96, 100));
  p.fillRect(0, 12, kSize, 3, QColor(150, 150, 156));
  for (int x = 3; x < kSize; x += 6) {
    p.fillRect(x, 0, 2, kSize, QColor(170, 170, 176));
    p.fillRect(x + 2, 0, 1, kSize, QColor(90, 90, 96));
  }
  border(p, QColor(80, 80, 84));
  return img;
}

// Car colours and the pattern each carries, the same as the game's cars:
// Blue horizontal stripes, Black dots, Green chevrons, Red diagonal stripes, Yellow checks.
void carPattern(QPainter& p, int colour, const QRect& area) {
  p.setRenderHint(QPainter::Antialiasing, false);
  switch (colour) {
    case 0:  // Blue: horizontal stripes
      p.setPen(QPen(QColor(140, 180, 255), 1));
      for (int y = area.top() + 1; y <= area.bottom(); y += 3) p.drawLine(area.left(), y, area.right(), y);
      break;
    case 1:  // Black: dots
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(190, 190, 190));
      for (int y = area.top() + 1; y <= area.bottom(); y += 3)
        for (int x = area.left() + ((y / 3) % 2 ? 1 : 2); x <= area.right(); x += 3) p.drawRect(x, y, 1, 1);
      break;
    case 2:  // Green: chevrons
      p.setPen(QPen(QColor(170, 240, 150), 1));
      for (int x = area.left() - 4; x <= area.right(); x += 5) {
        const int cy = area.center().y();
        p.drawLine(x, area.top(), x + 3, cy);
        p.drawLine(x + 3, cy, x, area.bottom());
      }
      break;
    case 3:  // Red: diagonal stripes
      p.setPen(QPen(QColor(255, 170, 150), 1));
      for (int x = area.left() - area.height(); x <= area.right(); x += 4)
        p.drawLine(x, area.bottom(), x + area.height(), area.top());
      break;
    case 4:  // Yellow: checks
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(150, 120, 10));
      for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left() + ((y - area.top()) / 2 % 2) * 2; x <= area.right(); x += 4) p.drawRect(x, y, 2, 2);
      break;
  }
}

QImage carPicture(int colour) {
  static const QColor kBody[5] = {QColor(30, 80, 210), QColor(22, 22, 22), QColor(30, 150, 45),
                                  QColor(205, 30, 30), QColor(235, 210, 30)};
  QImage img = blank(QColor(150, 150, 150));
  QPainter p(&img);
  border(p, QColor(110, 110, 110));
  // Side view: body, cabin, then the pattern over both, windows and wheels on top.
  QPainterPath body;
  body.addRoundedRect(QRectF(2.5, 11.5, 23, 9), 2, 2);
  body.addPolygon(QPolygonF({QPointF(7, 12), QPointF(10, 6), QPointF(19, 6), QPointF(22, 12)}));
  body.setFillRule(Qt::WindingFill);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(kBody[colour]);
  p.drawPath(body);
  p.save();
  p.setClipPath(body);
  carPattern(p, colour, QRect(3, 6, 22, 15));
  p.restore();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(190, 225, 245));
  p.drawPolygon(QPolygonF({QPointF(10.5, 7.5), QPointF(14, 7.5), QPointF(14, 11), QPointF(8.8, 11)}));
  p.drawPolygon(QPolygonF({QPointF(15, 7.5), QPointF(18.5, 7.5), QPointF(20.2, 11), QPointF(15, 11)}));
  for (double cx : {8.0, 20.0}) {
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(cx, 21), 3.2, 3.2);
    p.setBrush(QColor(170, 170, 170));
    p.drawEllipse(QPointF(cx, 21), 1.2, 1.2);
  }
  return img;
}

}  // namespace

CellPictures drawCellPictures() {
  using D = Dir;
  CellPictures pics;
  pics[0] = nothingPicture();
  // Turning arrows point where they start in play, the game's load turn applied.
  for (uint8_t code = 1; code <= 10; ++code) pics[code] = turningArrowPicture(arrowTurnOrder(code));
  pics[11] = wallPicture();
  for (int c = 0; c < 5; ++c) pics[12 + c] = carPicture(c);
  pics[17] = arrowPicture({D::Up}, true);
  pics[18] = arrowPicture({D::Right}, true);
  pics[19] = arrowPicture({D::Down}, true);
  pics[20] = arrowPicture({D::Left}, true);
  pics[21] = jailPicture();
  return pics;
}

}  // namespace editor

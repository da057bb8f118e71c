#include "gameplay/rules.h"

#include <algorithm>
#include <cmath>

namespace gameplay {
namespace {

using levelfiles::MapCell;

// Where the jail lets a convict out: from beyond the y = 24 edge into (12, 24).
constexpr int kJailOutsideX = 12, kJailOutsideY = 25;
constexpr int kJailCellX = 12, kJailCellY = 24;
constexpr float kDegToRad = 0.017453292f;

// Draws beyond the 51 of the colour rule before giving up on chance; never reached with a
// sane generator, it only keeps a damaged map from hanging the frame.
constexpr int kMaxColourDraws = 100000;

// A whole number of degrees for a 16-bit field: values past its range (which no
// bounded frame makes) are held at its ends instead of converting out of range.
int16_t toInt16(float v) {
  if (std::isnan(v)) return 0;
  return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0f, 32767.0f));
}

int16_t lowerAlpha(int16_t alpha, float amount) {
  const float v = std::trunc(static_cast<float>(alpha) - amount);
  return static_cast<int16_t>(std::clamp(v, 0.0f, 255.0f));
}

bool colourAccepted(const World& w, int c, int budget) {
  return w.present[c] && w.remaining[c] > 0 && (c != w.lastColour || budget < 0);
}

struct TurnRow {
  int dx, dy;
  int heading;  // arrow heading (arrow table) or unused
  float base;
  uint8_t decreasing;
};

// Arrow in the current cell: direction and heading give the turn.
constexpr TurnRow kArrowTurns[] = {
    {0, 1, 3, 90, 0},  {0, 1, 1, 270, 1}, {0, -1, 1, 270, 0}, {0, -1, 3, 90, 1},
    {-1, 0, 0, 0, 0},  {-1, 0, 2, 180, 1}, {1, 0, 0, 0, 1},   {1, 0, 2, 180, 0},
};

// Wall ahead: the first side that is closed decides; (sx, sy) is the tested side cell
// relative to the current cell. Rows come in pairs per direction.
struct WallRow {
  int dx, dy;
  int sx, sy;
  float base;
  uint8_t decreasing;
};
constexpr WallRow kWallTurns[] = {
    {0, 1, -1, 0, 90, 0},   {0, 1, 1, 0, 270, 1},  {0, -1, 1, 0, 270, 0}, {0, -1, -1, 0, 90, 1},
    {-1, 0, 0, -1, 0, 0},   {-1, 0, 0, 1, 180, 1}, {1, 0, 0, -1, 0, 1},   {1, 0, 0, 1, 180, 0},
};

void startTurn(Convict& c, float base, uint8_t decreasing) {
  c.turning = 1;
  c.turnAngle = base;
  c.turnBase = base;
  c.turnDecreasing = decreasing;
}

void directionFromBase(float base, int16_t& dx, int16_t& dy) {
  switch (static_cast<int>(base)) {
    case 0: dx = 0; dy = 1; break;
    case 90: dx = 1; dy = 0; break;
    case 180: dx = 0; dy = -1; break;
    case 270: dx = -1; dy = 0; break;
    default: break;
  }
}

int16_t bodyAngleFor(int dx, int dy) {
  if (dx == 0 && dy == 1) return 180;
  if (dx == 0 && dy == -1) return 0;
  if (dx == 1 && dy == 0) return 90;
  return 270;
}

}  // namespace

Convict leavingJail(int colour) { return makeConvict(kJailOutsideX, kJailOutsideY, kJailCellX, kJailCellY, colour, 0.0); }

void releaseConvict(World& w, uint32_t nowMs, Events& events) {
  if (w.jailCount <= 0) return;
  if (w.nextReleaseMs > nowMs) return;
  w.nextReleaseMs = nowMs + static_cast<uint32_t>(w.map.escapeSpeedMs);

  // A damaged map can leave jailCount above 0 with no colour to release (16-bit wrap of
  // huge per-car counts); then nobody leaves instead of drawing for ever.
  bool anyEligible = false;
  for (int c = 0; c < kColourCount; ++c) anyEligible = anyEligible || (w.present[c] && w.remaining[c] > 0);
  if (!anyEligible) return;

  int c = w.rng.next() % kColourCount;
  int budget = 50;
  int draws = 0;
  while (!colourAccepted(w, c, budget)) {
    if (++draws > kMaxColourDraws) {
      c = 0;
      while (!(w.present[c] && w.remaining[c] > 0)) ++c;
      break;
    }
    c = w.rng.next() % kColourCount;
    --budget;
  }

  w.convicts.push_back(leavingJail(c));
  w.releasedCount = static_cast<int16_t>(w.releasedCount + 1);
  w.convicts.back().number = w.releasedCount;
  w.remaining[c] = static_cast<int16_t>(w.remaining[c] - 1);
  w.jailCount = static_cast<int16_t>(w.jailCount - 1);
  w.lastColour = static_cast<uint8_t>(c);
  Event e;
  e.type = EventType::Release;
  e.colour = c;
  events.push_back(e);
}

void updateConvict(World& w, Convict& c, float s) { walkConvict(w.map, c, s); }

void walkConvict(const levelfiles::MapData& m, Convict& c, float s) {
  c.progress += s;
  c.animFrame += 0.4f * s;

  const MapCell& ahead = cellAt(m, c.x + c.dx, c.y + c.dy);
  const MapCell& front = cellAt(m, c.prevX + c.dx, c.prevY + c.dy);

  if (ahead.car && ahead.colour == c.colour) {
    // Escaping: fades while its car is the cell ahead.
    c.alpha = lowerAlpha(c.alpha, 10.0f * s);
  } else if (c.alive && front.car && front.colour != c.colour) {
    c.animFrame = 0;
    c.progress -= s;
    c.alpha = 255;
    c.alive = 0;
    c.justShot = 1;
  } else if (!c.alive && front.car && front.colour != c.colour) {
    c.animFrame = c.animFrame - 0.4f * s + s / 3.0f;
    c.progress -= s;
  } else if (!c.turning) {
    const MapCell& here = cellAt(m, c.x, c.y);
    if (here.arrow && c.progress >= 15.0 && c.progress <= 15.0 + 3.0 * s) {
      for (const TurnRow& r : kArrowTurns) {
        if (r.dx == c.dx && r.dy == c.dy && r.heading == here.heading) {
          startTurn(c, r.base, r.decreasing);
          break;
        }
      }
    } else if (c.progress >= 15.0 && !ahead.floor && !ahead.car) {
      // The first closed side of the two decides; where both are open (a fork without
      // an arrow) the first row is taken as if its side were closed.
      const WallRow* chosen = nullptr;
      for (const WallRow& r : kWallTurns) {
        if (r.dx != c.dx || r.dy != c.dy) continue;
        if (!chosen) chosen = &r;
        if (!cellAt(m, c.x + r.sx, c.y + r.sy).floor) {
          chosen = &r;
          break;
        }
      }
      if (chosen) startTurn(c, chosen->base, chosen->decreasing);
    }
  } else {
    const bool rising = !c.turnDecreasing && c.turnAngle < c.turnBase + 90.0f;
    const bool falling = c.turnDecreasing && c.turnAngle > c.turnBase - 90.0f;
    if (rising || falling) {
      c.progress -= s;
      c.turnAngle += rising ? 3.0f * s : -3.0f * s;
    } else {
      // The turn is done: step towards the new direction; that cell is not tested here.
      c.turning = 0;
      c.prevX = c.x;
      c.prevY = c.y;
      directionFromBase(c.turnBase, c.dx, c.dy);
      c.x = static_cast<int16_t>(c.x + c.dx);
      c.y = static_cast<int16_t>(c.y + c.dy);
      c.bodyAngle = toInt16(static_cast<float>(c.bodyAngle) - (c.turnAngle - c.turnBase));
      c.turnAngle = 0;
      c.turnBase = 0;
    }
  }

  if (c.progress > kStepLength) {
    c.prevX = c.x;
    c.prevY = c.y;
    c.x = static_cast<int16_t>(c.x + c.dx);
    c.y = static_cast<int16_t>(c.y + c.dy);
    c.progress = 1.0;
    if (!cellAt(m, c.x, c.y).floor) {
      c.x = c.prevX;
      c.y = c.prevY;
    }
    c.bodyAngle = bodyAngleFor(c.dx, c.dy);
  }
}

void fadeConvict(const World& w, Convict& c, float s) {
  const float frames = static_cast<float>(std::max(1, c.alive ? w.runningFrames : w.dyingFrames));
  if (!c.alive && c.animFrame >= frames) {
    c.alpha = lowerAlpha(c.alpha, s * 15.0f);
  } else if (c.animFrame >= frames) {
    c.animFrame = 0;
  }
  if (c.alpha < 0) c.alpha = 0;
}

void placeConvict(Convict& c) {
  const double px = c.prevX, py = c.prevY, cx = c.x, cy = c.y;
  double ox = (px - cx) / 30.0 * c.progress;
  double oz = (py - cy) / 30.0 * c.progress;
  if (c.turning) {
    const double sa = std::sin(c.turnAngle * kDegToRad);
    const double ca = std::cos(c.turnAngle * kDegToRad);
    const double hx = (px - cx) * 0.5, hz = (py - cy) * 0.5;
    switch (static_cast<int>(c.turnBase)) {
      case 0: ox = sa * 0.5 + hx; oz = ca * 0.5 + hz - 0.5; break;
      case 90: ox = sa * 0.5 + hx - 0.5; oz = ca * 0.5 + hz; break;
      case 180: ox = sa * 0.5 + hx; oz = hz + (ca + 1) * 0.5; break;
      case 270: ox = hx + (sa + 1) * 0.5; oz = ca * 0.5 + hz; break;
      default: break;
    }
  }
  c.drawX = static_cast<float>(ox);
  c.drawZ = static_cast<float>(oz);
  c.worldX = static_cast<float>((px - ox) * 1.5);
  c.worldZ = static_cast<float>((py - oz) * 1.5);
}

void advanceConvicts(World& w, float s, Events& events) {
  for (Convict& c : w.convicts) {
    updateConvict(w, c, s);
    if (c.justShot) {
      Event e;
      e.type = EventType::Shot;
      e.colour = c.colour;
      e.worldX = c.worldX;
      e.worldZ = c.worldZ;
      e.dx = c.dx;
      e.dy = c.dy;
      events.push_back(e);
      c.justShot = 0;
    }
    fadeConvict(w, c, s);
    placeConvict(c);
  }
}

void turnArrow(World& w, int x, int y, bool forward) {
  if (!levelfiles::inGrid(x, y)) return;
  levelfiles::turnArrow(w.map.at(x, y), forward);
}

void turnArrowAt(World& w, int x, int y, bool forward) {
  if (x != 0 || y != 0) {
    turnArrow(w, x, y, forward);
    return;
  }
  for (int i = 0; i < levelfiles::kGridSize; ++i)
    for (int j = 0; j < levelfiles::kGridSize; ++j) turnArrow(w, i, j, forward);
}

bool clickCell(World& w, int x, int y, bool forward, uint32_t nowMs) {
  if (nowMs < w.bannerUntil) return false;
  if (!cellAt(w.map, x, y).arrow) return false;
  turnArrowAt(w, x, y, forward);
  return true;
}

}  // namespace gameplay

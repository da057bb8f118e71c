/*
 * Turns a map cell's arrow among the headings its kind allows and lists the headings an arrow can
 * reach in play. Kinds 0..3 step through the three headings other than the kind's own number,
 * kinds 4..9 flip between two, and other kinds are left untouched. playHeadings works on a copy:
 * it applies the forward load turn, then gathers every heading further turns reach.
 */
#include "levelfiles/arrows.h"

#include <cstddef>

namespace levelfiles {
namespace {

// Headings allowed by the three-way kinds 0..3, ascending.
constexpr uint8_t kThreeWay[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
// Two-way kinds 4..9: the heading that flips to the other; any other heading goes to `toOther`.
struct TwoWay {
  uint8_t from, to, toOther;
};
constexpr TwoWay kTwoWay[6] = {{3, 1, 3}, {2, 0, 2}, {0, 1, 0}, {2, 1, 2}, {0, 3, 0}, {2, 3, 2}};

}  // namespace

void turnArrow(MapCell& cell, bool forward) {
  const uint8_t kind = cell.arrowKind;
  const uint8_t h = cell.heading;
  if (kind <= 3) {
    const uint8_t* allowed = kThreeWay[kind];
    // Forward takes the smallest allowed heading above h, else wraps to the lowest (kind 1,
    // heading 3 turns to 0); backward mirrors it (kind 1, heading 0 turns to 3).
    if (forward) {
      for (int i = 0; i < 3; ++i)
        if (allowed[i] > h) { cell.heading = allowed[i]; return; }
      cell.heading = allowed[0];
    } else {
      for (int i = 2; i >= 0; --i)
        if (allowed[i] < h) { cell.heading = allowed[i]; return; }
      cell.heading = allowed[2];
    }
  } else if (kind <= 9) {
    const TwoWay& t = kTwoWay[kind - 4];
    // Kind 4 takes heading 3 to 1 and any other heading to 3, so both directions give the same
    // result.
    cell.heading = (h == t.from) ? t.to : t.toOther;
  }
}

int startHeading(const MapCell& loaded) {
  if (!loaded.arrow || loaded.heading > 3) return -1;
  return loaded.heading;
}

std::vector<int> playHeadings(const MapCell& cell) {
  if (!cell.arrow) return {};
  if (cell.arrowKind > 9) {
    if (cell.heading > 3) return {};
    return {cell.heading};
  }
  MapCell probe = cell;
  turnArrow(probe, true);  // the load turn
  std::vector<int> out{probe.heading};
  // out grows while it is walked, so an index is used; each heading is expanded once, and since
  // every turn yields 0..3 the list stops at four.
  for (size_t i = 0; i < out.size(); ++i)
    for (bool forward : {true, false}) {
      MapCell next = probe;
      next.heading = static_cast<uint8_t>(out[i]);
      turnArrow(next, forward);
      bool known = false;
      for (int h : out) known = known || h == next.heading;
      if (!known) out.push_back(next.heading);
    }
  return out;
}

}  // namespace levelfiles

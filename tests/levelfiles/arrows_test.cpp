/*
 * Checks turnArrow cell by cell: for each turnable kind 0 to 9, every starting heading 0..3 and
 * both directions must give the heading listed in kRows and leave the kind alone, while every
 * other kind keeps its heading.
 */
#include "levelfiles/arrows.h"

#include <gtest/gtest.h>

namespace {

// For each turnable kind: the heading after a forward and a backward turn from headings 0..3.
struct KindRow {
  uint8_t kind;
  uint8_t forward[4];
  uint8_t backward[4];
};

const KindRow kRows[] = {
    {0, {1, 2, 3, 1}, {3, 3, 1, 2}}, {1, {2, 2, 3, 0}, {3, 0, 0, 2}}, {2, {1, 3, 3, 0}, {3, 0, 1, 1}},
    {3, {1, 2, 0, 0}, {2, 0, 1, 2}}, {4, {3, 3, 3, 1}, {3, 3, 3, 1}}, {5, {2, 2, 0, 2}, {2, 2, 0, 2}},
    {6, {1, 0, 0, 0}, {1, 0, 0, 0}}, {7, {2, 2, 1, 2}, {2, 2, 1, 2}}, {8, {3, 0, 0, 0}, {3, 0, 0, 0}},
    {9, {2, 2, 3, 2}, {2, 2, 3, 2}},
};

TEST(TurnArrow, EveryTurnableKindAndHeading) {
  for (const KindRow& row : kRows) {
    for (uint8_t h = 0; h < 4; ++h) {
      for (bool forward : {true, false}) {
        levelfiles::MapCell cell;
        cell.arrowKind = row.kind;
        cell.heading = h;
        levelfiles::turnArrow(cell, forward);
        EXPECT_EQ(cell.heading, forward ? row.forward[h] : row.backward[h])
            << "kind " << int(row.kind) << " heading " << int(h) << (forward ? " forward" : " backward");
        // Turning changes only the heading, never the kind.
        EXPECT_EQ(cell.arrowKind, row.kind);
      }
    }
  }
}

TEST(TurnArrow, OtherKindsNeverChange) {
  // Kinds on both sides of the turnable range, including 16 to 19 used for fixed arrows in the
  // test maps, with 7 as a heading outside 0..3.
  for (int kind : {10, 15, 16, 17, 18, 19, 50, 255}) {
    for (uint8_t h : {0, 1, 2, 3, 7}) {
      levelfiles::MapCell cell;
      cell.arrowKind = uint8_t(kind);
      cell.heading = h;
      levelfiles::turnArrow(cell, true);
      levelfiles::turnArrow(cell, false);
      EXPECT_EQ(cell.heading, h) << "kind " << kind;
    }
  }
}

}  // namespace

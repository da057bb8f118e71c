// Where the first levels' pointer notes go: on the screen between the line on T and the
// HUD's bar, with neither panel nor line over the banner's place or a note placed before.
#include <gtest/gtest.h>

#include <vector>

#include "shell/tutorial.h"

namespace {

using shell::NoteBox;

bool overlaps(const NoteBox& a, const NoteBox& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

// Whether the line from the box to (px, py), short of the ring round the point, enters b.
bool lineEnters(const NoteBox& box, int px, int py, const NoteBox& b) {
  const auto [sx, sy] = shell::noteLineStart(box, px, py);
  for (int i = 0; i <= 100; ++i) {
    const double t = i / 100.0;
    const double x = sx + (px - sx) * t, y = sy + (py - sy) * t;
    if ((x - px) * (x - px) + (y - py) * (y - py) < 18.0 * 18.0) break;
    if (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1) return true;
  }
  return false;
}

TEST(PointerLayout, NotesStayClearOfTheBannerAndEachOther) {
  const NoteBox banner = shell::centreNoticeBox(7);  // "Level 1"
  const int width = shell::noteWidth(shell::kArrowNote);
  struct Case {
    const char* name;
    int px, py;
  };
  // Level 1's arrow just below and left of the banner (above or below, the line would
  // cross it), points near each edge, and one inside the banner's place.
  const Case cases[] = {{"level 1's arrow", 436, 409}, {"top left", 30, 120},     {"bottom right", 1000, 700},
                        {"right edge", 1010, 400},     {"under the banner", 512, 460}, {"in the banner", 500, 360}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NoteBox counter{420, 670, 740, 696};
    const std::vector<NoteBox> taken = {banner, shell::kHideLineBox, counter};
    const NoteBox box = shell::placeNote(c.px, c.py, width, taken);
    EXPECT_EQ(box.x1 - box.x0, width);
    EXPECT_GE(box.x0, shell::kNoteArea.x0);
    EXPECT_LE(box.x1, shell::kNoteArea.x1);
    EXPECT_GE(box.y0, shell::kNoteArea.y0);
    EXPECT_LE(box.y1, shell::kNoteArea.y1);
    for (const NoteBox& t : taken) {
      EXPECT_FALSE(overlaps(box, t));
      // A point inside the banner's place can only be reached through it.
      if (c.py < banner.y0 || c.py >= banner.y1 || c.px < banner.x0 || c.px >= banner.x1) {
        EXPECT_FALSE(lineEnters(box, c.px, c.py, t));
      }
    }
  }
}

}  // namespace

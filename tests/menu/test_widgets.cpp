/*
 * Checks the menu widgets against fixed numbers in virtual screen pixels: button sizes, hit areas,
 * clicks and hover shake, the check box, the list box's layout, scrolling, thumb, selection,
 * marks, keys and double clicks, the name field's keys and cursor, and ellipsize. Each test builds
 * a widget directly and drives it with WidgetContext values from at, which carry the mouse
 * position, the time in ms and whether the left button is held. Pressing (update with the button
 * held) and releasing (click) are separate calls, and the list tests rely on that split: presses
 * select and scroll, releases mark. Timings come only from the now values passed in, so repeat,
 * shake, double-click and blink steps are checked to the millisecond.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "menu/widgets.h"

using namespace menu;

namespace {

// Fonts with no handle; the sizes expected below follow from the size value, 16 pixels of height
// per unit of size at scale 1 (80 for size 5).
const FontRef kButtonFont{nullptr, 5.0f};
const FontRef kListFont{nullptr, 1.0f};

// Left button up and time 1000 ms unless given; the coordinates are narrowed to int16_t as the
// context holds them.
WidgetContext at(int vx, int vy, uint32_t now = 1000, bool held = false) {
  WidgetContext c;
  c.mouseX = static_cast<int16_t>(vx);
  c.mouseY = static_cast<int16_t>(vy);
  c.now = now;
  c.leftHeld = held ? 1 : 0;
  return c;
}

ListBox makeList(int items, bool multi) {
  ListBox list(292, 250, 1.0f, 20, 38, kListFont, 1, 0, multi);
  for (int i = 0; i < items; ++i) list.addItem("item" + std::to_string(i));
  return list;
}

// Centre of row r of the list built by makeList.
WidgetContext onRow(int r, uint32_t now = 1000, bool held = false) {
  // Row 3, for example, is at y 306, midway between its top 298 and the next row's top 314; x 400
  // lies inside the rows' 292..715 span.
  return at(400, 250 + 16 * r + 8, now, held);
}

}  // namespace

// ---- Button ----------------------------------------------------------------

struct ButtonSizeCase {
  const char* text;
  float fontSize;
  float scale;
  int width;
  int height;
};

// Lets gtest name each case by its caption and scale in failure output.
void PrintTo(const ButtonSizeCase& c, std::ostream* os) { *os << c.text << " x" << c.scale; }

class ButtonSize : public ::testing::TestWithParam<ButtonSizeCase> {};

TEST_P(ButtonSize, FollowsFontAndCaption) {
  const auto& c = GetParam();
  Button b(0, 0, c.scale, FontRef{nullptr, c.fontSize}, nullptr, 1, c.text);
  EXPECT_EQ(b.width, c.width);
  EXPECT_EQ(b.height, c.height);
}

// All five cases fit width = (10 per character + 6) x fontSize x scale and height = 16 x fontSize
// x scale: Back at 0.7 gives 46 x 5 x 0.7 = 161 and 80 x 0.7 = 56.
INSTANTIATE_TEST_SUITE_P(Captions, ButtonSize,
                         ::testing::Values(ButtonSizeCase{"New Game", 5.0f, 1.0f, 430, 80},
                                           ButtonSizeCase{"Exit", 5.0f, 1.0f, 230, 80},
                                           ButtonSizeCase{"Back", 5.0f, 0.7f, 161, 56},
                                           ButtonSizeCase{"Select level", 5.0f, 0.5f, 315, 40},
                                           ButtonSizeCase{"ab", 1.0f, 1.0f, 26, 16}));

TEST(Button, TextIsCutToFiftyCharacters) {
  Button b(0, 0, 1.0f, kListFont, nullptr, 1, std::string(80, 'x'));
  EXPECT_EQ(b.text.size(), 50u);
}

TEST(Button, HitTestExcludesBorders) {
  Button b(100, 100, 50, 20, 1.0f, kListFont, nullptr, 1, "");
  struct Probe { int x, y; bool inside; };
  // A 50 x 20 button at (100, 100) answers only for x 101..149 and y 101..119; each side has a
  // pair of probes, one on the edge pixel and one just inside.
  const Probe probes[] = {{100, 110, false}, {101, 110, true}, {150, 110, false},
                          {149, 110, true},  {120, 100, false}, {120, 101, true},
                          {120, 120, false}, {120, 119, true}, {99, 99, false}};
  for (const auto& p : probes) {
    EXPECT_EQ(b.isInside(at(p.x, p.y)), p.inside) << p.x << "," << p.y;
  }
}

TEST(Button, MouseIsScaledToTheVirtualScreen) {
  Button b(500, 380, 20, 10, 1.0f, kListFont, nullptr, 1, "");
  WidgetContext c = at(400, 300);  // 800 x 600 window: (512, 384) virtual
  c.clientWidth = 800;
  c.clientHeight = 600;
  EXPECT_TRUE(b.isInside(c));
  c.clientWidth = 0;  // no window size yet: nothing is hit, nothing divides by zero
  EXPECT_FALSE(b.isInside(c));
}

TEST(Button, ClickRunsHandlerOnlyOnHitAndLabelsReportHits) {
  int calls = 0;
  Button b(100, 100, 50, 20, 1.0f, kListFont, [&] { ++calls; }, 1, "");
  EXPECT_FALSE(b.click(at(100, 110)));
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(b.click(at(120, 110)));
  EXPECT_EQ(calls, 1);
  // With no handler the button still reports a hit, so a click on a label counts as handled.
  Button label(100, 100, 50, 20, 1.0f, kListFont, nullptr, 1, "label");
  EXPECT_TRUE(label.click(at(120, 110)));
  b.active = 0;  // the active flag plays no part in clicks
  EXPECT_TRUE(b.click(at(120, 110)));
  EXPECT_EQ(calls, 2);
}

struct ShakeCase {
  int amplitude;
  int low;
  int high;
};

void PrintTo(const ShakeCase& c, std::ostream* os) { *os << "amplitude " << c.amplitude; }

class ButtonShake : public ::testing::TestWithParam<ShakeCase> {};

TEST_P(ButtonShake, OffsetsCoverTheRangeAndChangeEvery20ms) {
  const auto& c = GetParam();
  Button b(100, 100, 50, 20, 1.0f, kListFont, nullptr, 1, "x");
  b.setShake(c.amplitude, c.amplitude);
  std::set<int> seenX, seenY;
  uint32_t now = 1000;
  // Each step checks that a newly drawn offset holds for the whole 20 ms after it; the many steps
  // let each value of the range show up.
  for (int i = 0; i < 2000; ++i) {
    b.updateHover(at(120, 110, now));
    seenX.insert(b.shakeDx);
    seenY.insert(b.shakeDy);
    const int dx = b.shakeDx, dy = b.shakeDy;
    b.updateHover(at(120, 110, now + 20));  // not past the next step time yet
    EXPECT_EQ(b.shakeDx, dx);
    EXPECT_EQ(b.shakeDy, dy);
    now += 21;
  }
  for (const auto* seen : {&seenX, &seenY}) {
    EXPECT_EQ(*seen->begin(), c.low);
    EXPECT_EQ(*seen->rbegin(), c.high);
    EXPECT_EQ(static_cast<int>(seen->size()), c.high - c.low + 1);
  }
  b.updateHover(at(10, 10, now + 100));  // leaving snaps back at once
  EXPECT_EQ(b.shakeDx, 0);
  EXPECT_EQ(b.shakeDy, 0);
}

// The range runs from 1 - amplitude / 2 to amplitude / 2: 10 gives -4..5, ten values, and 8 gives
// -3..4.
INSTANTIATE_TEST_SUITE_P(Amplitudes, ButtonShake,
                         ::testing::Values(ShakeCase{10, -4, 5}, ShakeCase{8, -3, 4}));

TEST(Button, UnarmedOrInactiveButtonsNeverShake) {
  Button label(100, 100, 50, 20, 1.0f, kListFont, nullptr, 1, "x");
  // Copies share the label's position and caption, so the three differ only in the property under
  // test: no setShake call, active cleared, or a zero amplitude.
  Button inactive = label;
  inactive.active = 0;
  inactive.setShake(10, 10);
  Button zero = label;
  zero.setShake(0, 0);
  for (uint32_t now = 100; now < 2000; now += 25) {
    for (Button* b : {&label, &inactive, &zero}) {
      b->updateHover(at(120, 110, now));
      EXPECT_EQ(b->shakeDx, 0);
      EXPECT_EQ(b->shakeDy, 0);
    }
  }
}

// ---- CheckBox --------------------------------------------------------------

TEST(CheckBox, SquareAndLabelBothToggleAndPlayTheSound) {
  // The last argument, 7, is the effect id that click hands to playEffect on each toggle.
  CheckBox box(80, 370, 1.0f, kListFont, 1, " easy   (60%)", 7);
  EXPECT_EQ(box.width, 16);
  EXPECT_EQ(box.height, 16);
  EXPECT_EQ(box.label.x, 96);
  EXPECT_EQ(box.label.width, 136);  // 13 characters: 12 x 10 + 16 at size 1
  std::vector<int32_t> played;
  auto ctxAt = [&](int x, int y) {
    WidgetContext c = at(x, y);
    c.playEffect = [&](int32_t e) { played.push_back(e); };
    return c;
  };
  EXPECT_TRUE(box.click(ctxAt(88, 378)));  // the square
  EXPECT_EQ(box.ticked, 1);
  EXPECT_EQ(box.box.text, std::string(1, kMarkCharacter));
  EXPECT_TRUE(box.click(ctxAt(150, 378)));  // the label
  EXPECT_EQ(box.ticked, 0);
  EXPECT_TRUE(box.box.text.empty());
  EXPECT_FALSE(box.click(ctxAt(80, 378)));  // left border of the square
  EXPECT_EQ(box.ticked, 0);
  EXPECT_EQ(played, (std::vector<int32_t>{7, 7}));
  box.setTicked(true);  // silent
  EXPECT_EQ(box.ticked, 1);
  EXPECT_EQ(played.size(), 2u);
  WidgetContext silent = at(88, 378);  // no sound hook: still toggles
  EXPECT_TRUE(box.click(silent));
  EXPECT_EQ(box.ticked, 0);
}

// ---- ListBox ---------------------------------------------------------------

TEST(ListBox, LayoutOfTheMenuLists) {
  ListBox list = makeList(0, false);
  // Width 423 for 38 and 225 for 20 both match 11 x that argument + 5; the height is 20 rows of
  // 16.
  EXPECT_EQ(list.width, 423);
  EXPECT_EQ(list.height, 320);
  ASSERT_EQ(list.rowButtons.size(), 20u);
  EXPECT_EQ(list.rowButtons[19].y, 250 + 19 * 16);
  EXPECT_EQ(list.rowButtons[0].width, 423);
  EXPECT_EQ(list.rowButtons[0].height, 16);
  // The scroll column sits right of the rows at x = 292 + 423; its down arrow takes the last 16
  // pixels, at 250 + 320 - 16 = 554.
  EXPECT_EQ(list.upArrow.x, 715);
  EXPECT_EQ(list.upArrow.y, 250);
  EXPECT_EQ(list.downArrow.y, 554);
  ListBox small(190, 350, 1.0f, 10, 20, kListFont, 1, 0, false);
  EXPECT_EQ(small.width, 225);
  EXPECT_EQ(small.rowButtons.size(), 10u);
}

TEST(ListBox, ArrowsScrollOneRowPer50msWithinBounds) {
  ListBox list = makeList(25, false);
  // (723, 562) is inside the down arrow (y 554..569) with the button held; press reuses it with a
  // new time.
  const WidgetContext down = at(723, 562, 0, true);
  uint32_t now = 100;
  auto press = [&](WidgetContext c, uint32_t t) {
    c.now = t;
    return list.update(c);
  };
  // The first press steps at once and sets the next repeat 50 ms later; a press at exactly +50 is
  // not past it.
  EXPECT_TRUE(press(down, now));
  EXPECT_EQ(list.firstVisible, 1);
  EXPECT_FALSE(press(down, now + 50));  // within the repeat time: no step
  EXPECT_EQ(list.firstVisible, 1);
  // Ten repeats 51 ms apart would reach 11, but firstVisible stops at 25 - 20 = 5, the last start
  // that still fills all rows.
  for (int i = 0; i < 10; ++i) press(down, now += 51);
  EXPECT_EQ(list.firstVisible, 5);  // 25 items, 20 rows
  WidgetContext released = down;
  released.leftHeld = 0;
  EXPECT_FALSE(press(released, now += 51));
  const WidgetContext up = at(723, 258, 0, true);
  for (int i = 0; i < 10; ++i) press(up, now += 51);
  EXPECT_EQ(list.firstVisible, 0);

  // 20 items fill the 20 rows exactly, so the largest start is 0 and the arrow has nowhere to go.
  ListBox shortList = makeList(20, false);
  WidgetContext d = down;
  d.now = 5000;
  shortList.update(d);
  EXPECT_EQ(shortList.firstVisible, 0);
}

TEST(ListBox, ThumbPositionAndLength) {
  ListBox list = makeList(20, false);
  ThumbSpan t = list.thumb();
  // The track runs from just below the up arrow (266) to just above the down arrow (553), 287
  // pixels.
  EXPECT_EQ(t.top, 266);
  EXPECT_EQ(t.bottom, 553);  // fills the track when everything fits
  list = makeList(40, false);
  t = list.thumb();
  EXPECT_EQ(t.top, 266);
  EXPECT_EQ(t.bottom, 266 + 143);  // track 287 x 20 / 40
  // The thumb is 143 long and moves over 287 - 143 = 144 pixels as firstVisible goes from 0 to 20:
  // at 20 its top is 266 + 144 = 410, at 10 it is 266 + 72 = 338.
  list.firstVisible = 20;
  t = list.thumb();
  EXPECT_EQ(t.top, 410);
  EXPECT_EQ(t.bottom, 553);
  list.firstVisible = 10;
  EXPECT_EQ(list.thumb().top, 338);
}

TEST(ListBox, ThumbDragFollowsTheMouseAndClamps) {
  struct Case { int items; int fy; int first; };
  // The pointer minus half the thumb (71) minus the track top gives P, and each of the 20 possible
  // starts takes 144 / 20 = 7.2 pixels of P; the start found is clamped to 0..n - rows.
  const Case cases[] = {
      {40, 409, 10},  // P = 409 - 71 - 266 = 72, step 7.2
      {40, 552, 20},  // past the end: n - rows
      {40, 267, 0},   // above the thumb's half: clamped to 0
      {20, 409, 0},   // everything fits: no dragging
  };
  for (const auto& c : cases) {
    ListBox list = makeList(c.items, false);
    list.nextRepeatTime = 1u << 30;  // only the drag part runs
    list.update(at(720, c.fy, 1000, true));
    EXPECT_EQ(list.firstVisible, c.first) << c.items << " items, fy " << c.fy;
  }
  ListBox list = makeList(40, false);
  list.nextRepeatTime = 1u << 30;
  list.update(at(716, 409, 1000, true));  // x + width + 1 itself is outside the column
  EXPECT_EQ(list.firstVisible, 0);
  list.update(at(720, 409, 1000, false));  // button not held
  EXPECT_EQ(list.firstVisible, 0);
}

TEST(ListBox, SingleSelectionByPressingRows) {
  ListBox list = makeList(5, false);
  // Pressing a row in a single list selects firstVisible + row at once, before any release.
  list.update(onRow(3, 100, true));
  ASSERT_NE(list.selectedItem(), nullptr);
  EXPECT_EQ(list.selectedItem()->text, "item3");
  // 5 items leave rows 5..19 empty; pressing one keeps the selection.
  list.update(onRow(10, 200, true));  // below the last item
  EXPECT_EQ(list.selected, 3);
  list.click(onRow(1));  // release does not select nor mark
  EXPECT_EQ(list.selected, 3);
  EXPECT_EQ(list.countMarked(), 0);
  // Scrolled by 2, row 1 is item 3 (already selected) and row 2 is item 4.
  list.firstVisible = 2;
  list.update(onRow(1, 300, true));
  EXPECT_EQ(list.selected, 3);
  list.update(onRow(2, 400, true));
  EXPECT_EQ(list.selected, 4);
  list.clearItems();
  EXPECT_EQ(list.selected, -1);
  EXPECT_EQ(list.selectedItem(), nullptr);
}

TEST(ListBox, MarksToggleAndAreCountedInItemOrder) {
  ListBox list = makeList(30, true);
  list.update(onRow(2, 100, true));  // pressing does not select in a multi list
  EXPECT_EQ(list.selected, -1);
  // Each release in a multi list toggles that item's mark and reports the hit; marks are counted
  // in item order, not in the order they were made.
  EXPECT_TRUE(list.click(onRow(4)));
  EXPECT_TRUE(list.click(onRow(1)));
  EXPECT_TRUE(list.click(onRow(7)));
  EXPECT_EQ(list.countMarked(), 3);
  EXPECT_EQ(list.markedItem(0)->text, "item1");
  EXPECT_EQ(list.markedItem(1)->text, "item4");
  EXPECT_EQ(list.markedItem(2)->text, "item7");
  EXPECT_EQ(list.markedItem(3), nullptr);
  EXPECT_EQ(list.markedItem(-1), nullptr);
  list.click(onRow(4));  // twice: unmarked
  EXPECT_EQ(list.countMarked(), 2);
  EXPECT_EQ(list.markedItem(1)->text, "item7");
  // Scrolled by 10, row 0 is item 10.
  list.firstVisible = 10;
  list.click(onRow(0));
  EXPECT_TRUE(list.isMarked(10));
  EXPECT_FALSE(list.click(at(292, 258)));  // left border
  list.click(at(400, 250 + 16 * 25));  // below the list
  EXPECT_EQ(list.countMarked(), 3);
  ListBox few = makeList(3, true);
  few.click(onRow(5));  // an empty row
  EXPECT_EQ(few.countMarked(), 0);
}

// The list keys move the selection and scroll it into view; they never leave the items.
TEST(ListBox, KeysMoveTheSelectionAndScrollItIntoView) {
  ListBox list = makeList(50, false);
  // PageDown from 1 gives 1 + 19 = 20 and a start of 20 - 19 = 1; End starts the list at 50 - 20 =
  // 30; PageUp from 49 gives 30, already in view at start 30, so the start holds.
  const struct {
    ListKey key;
    int selected, first;
  } kSteps[] = {
      {ListKey::Down, 0, 0},       // nothing selected: the first key picks row 0
      {ListKey::Up, 0, 0},         // the top stays the top
      {ListKey::Down, 1, 0},
      {ListKey::PageDown, 20, 1},  // a page is the shown rows less one; row 20 comes into view
      {ListKey::End, 49, 30},
      {ListKey::Down, 49, 30},
      {ListKey::PageUp, 30, 30},
      {ListKey::Up, 29, 29},
      {ListKey::Home, 0, 0},
  };
  for (const auto& step : kSteps) {
    list.navigate(step.key);
    EXPECT_EQ(list.selected, step.selected) << int(step.key);
    EXPECT_EQ(list.firstVisible, step.first) << int(step.key);
  }
  // With no items, a key and an explicit select both leave nothing selected.
  ListBox empty = makeList(0, false);
  empty.navigate(ListKey::Down);
  empty.select(3);
  EXPECT_EQ(empty.selected, -1);
}

TEST(ListBox, DoubleClickIsTwoReleasesOnOneRowInTime) {
  ListBox list = makeList(5, true);
  // rowAt gives the item under the mouse, or -1 for a row with no item.
  EXPECT_EQ(list.rowAt(onRow(2)), 2);
  EXPECT_EQ(list.rowAt(onRow(7)), -1);  // below the items
  // The second release may come as late as kDoubleClickMs after the first, that bound included;
  // one ms later is too slow.
  EXPECT_FALSE(list.noteRelease(onRow(2, 1000)));
  EXPECT_TRUE(list.noteRelease(onRow(2, 1000 + kDoubleClickMs)));
  EXPECT_FALSE(list.noteRelease(onRow(2, 1000 + kDoubleClickMs + 50)));  // a third is a first again
  EXPECT_FALSE(list.noteRelease(onRow(3, 2000)));
  EXPECT_FALSE(list.noteRelease(onRow(4, 2100)));                        // another row
  EXPECT_FALSE(list.noteRelease(onRow(4, 2100 + kDoubleClickMs + 1)));   // too slow
  EXPECT_FALSE(list.noteRelease(onRow(7, 4000)));
  EXPECT_FALSE(list.noteRelease(onRow(7, 4100)));                        // no row at all
}

TEST(ListBox, MarksBeyondThe1024thItemAreIgnored) {
  // Scrolled to 1020, rows 0..19 show items 1020..1039, but only 1020..1023 fall within the first
  // 1024 items, the ones that can carry marks.
  ListBox list = makeList(1100, true);
  list.firstVisible = 1020;
  for (int r = 0; r < 20; ++r) list.click(onRow(r));
  EXPECT_EQ(list.countMarked(), 4);  // items 1020..1023
  EXPECT_EQ(list.markedItem(3)->text, "item1023");
  EXPECT_EQ(list.markedItem(4), nullptr);
  EXPECT_FALSE(list.isMarked(1050));
}

// ---- TextEntry -------------------------------------------------------------

struct KeyCase {
  const char* name;
  std::vector<uint16_t> keys;
  bool shift;
  bool caps;
  const char* expected;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class NameField : public ::testing::TestWithParam<KeyCase> {};

TEST_P(NameField, Keys) {
  const auto& c = GetParam();
  TextEntry field(390, 270, 20, 200, kListFont, 1, 0);
  // Each key goes to keyDown with the case's shift and caps flags; letters come as upper-case key
  // codes and stay lower case unless either flag is set.
  for (uint16_t k : c.keys) field.keyDown(k, c.shift, c.caps);
  EXPECT_EQ(field.text, c.expected);
}

// The last argument names each case after its name field, so a failure reads as
// Rules/NameField.Keys/backspace.
INSTANTIATE_TEST_SUITE_P(
    Rules, NameField,
    ::testing::Values(
        KeyCase{"lower", {'A', 'Z', 'M'}, false, false, "azm"},
        KeyCase{"shift", {'A', 'Z'}, true, false, "AZ"},
        KeyCase{"caps", {'A', 'Z'}, false, true, "AZ"},
        KeyCase{"shiftAndCaps", {'Q'}, true, true, "Q"},
        KeyCase{"digitsAndSpace", {'0', '9', ' ', '5'}, false, false, "09 5"},
        KeyCase{"numericPad", {0x60, 0x61, 0x67, 0x69}, true, true, "0179"},
        KeyCase{"others", {0x6A, 0x6B, 0x6F, 0x0D, 0x1B, 0x70, 0xBA, 0xBE, 0x10, 0x25, 0x2E},
                false, false, ""},
        KeyCase{"backspace", {'A', 'B', 8, 'C'}, false, false, "ac"},
        KeyCase{"backspaceOnEmpty", {8, 8, 'A'}, false, false, "a"},
        KeyCase{"wideCodes", {0x141, 0xFFFF, 0x108}, false, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NameField, ThirtyCharactersAtMostButBackspaceStillWorks) {
  TextEntry field(390, 270, 20, 200, kListFont, 1, 0);
  // 31 presses leave 30 letters: the 31st is dropped.
  for (int i = 0; i < 31; ++i) field.keyDown('A', false, false);
  EXPECT_EQ(field.text, std::string(30, 'a'));
  field.keyDown(8, false, false);
  EXPECT_EQ(field.text.size(), 29u);
  field.setText(std::string(60, 'n'));  // a long stored name is kept up to 50
  EXPECT_EQ(field.text.size(), 50u);
  // At 50, already past the typing limit of 30, a key adds nothing.
  field.keyDown('A', false, false);
  EXPECT_EQ(field.text.size(), 50u);
}

TEST(NameField, CursorBlinksEvery500ms) {
  TextEntry field(390, 270, 20, 200, kListFont, 1, 0);
  field.setText("bob");
  EXPECT_EQ(field.shownText(), "bob ");
  // The cursor shows as a space when off, so the text's width holds; this blink turns it on, and
  // it turns off again only at a time more than 500 ms later: 510 is not, 511 is.
  field.blink(10);
  EXPECT_EQ(field.shownText(), "bob|");
  field.blink(510);
  EXPECT_EQ(field.shownText(), "bob|");
  field.blink(511);
  EXPECT_EQ(field.shownText(), "bob ");
  field.active = 0;
  EXPECT_EQ(field.shownText(), "bob");
}

// ---- ellipsize -------------------------------------------------------------

TEST(Ellipsize, CutsToExactlyNCharacters) {
  struct Case { const char* text; size_t n; const char* expected; };
  const Case cases[] = {
      {"abcdefgh", 5, "ab..."}, {"abcd", 5, "abcd"},  {"abcde", 5, "ab..."},
      {"", 5, ""},              {"abcdef", 2, ".."},  {"abc", 0, ""},
      {"a-very-long-custom-map-file-name-here.lvx", 38,
       "a-very-long-custom-map-file-name-he..."},
  };
  // The last three of the n characters are dots, so the cut keeps n - 3 of the text (5 keeps ab,
  // 38 keeps 35); text of n characters or fewer comes back whole, and for n below 3 only n dots
  // remain.
  for (const auto& c : cases) EXPECT_EQ(ellipsize(c.text, c.n), c.expected) << c.text;
}

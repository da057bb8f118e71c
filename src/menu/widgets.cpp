/*
 * Hit testing, sizing and input handling for the menu widgets, kept apart from their drawing.
 * Every widget works in the 1024 x 768 virtual screen. mouseToVirtual scales the pointer from the
 * client area, and each Button's hit test, click and hover shake build on it. CheckBox and ListBox
 * are made of Buttons (a square and a label; two arrows and one button per visible row), so their
 * clicks are Button clicks at fixed places. A ListBox keeps its items, one selection, a mark per
 * item for multi-select and a scroll offset; update runs while the left button is held and click
 * runs on release.
 */
#include "menu/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace menu {

namespace {

// Keeps at most kMaxWidgetText characters; shorter text is copied whole.
std::string capText(std::string_view t) {
  return std::string(t.substr(0, std::min(t.size(), kMaxWidgetText)));
}

// Converts by truncation toward zero after clamping to the int16_t range.
int16_t trunc16(double v) {
  // Widget geometry always fits; clamp so absurd scales cannot overflow.
  if (!(v > -32768.0)) return -32768;
  // The negated test above also sends NaN to -32768, since every comparison with NaN is false.
  if (v > 32767.0) return 32767;
  return static_cast<int16_t>(v);
}

}  // namespace

// Integer scaling with the quotient truncated. For example, mouseX 400 in an 800-wide client gives
// 400 * 1024 / 800 = 512. A zero client size returns false and leaves vx and vy unchanged.
bool mouseToVirtual(const WidgetContext& ctx, int& vx, int& vy) {
  if (ctx.clientWidth == 0 || ctx.clientHeight == 0) return false;
  vx = (ctx.mouseX * 1024) / static_cast<int>(ctx.clientWidth);
  vy = (ctx.mouseY * 768) / static_cast<int>(ctx.clientHeight);
  return true;
}

// ---- Button --------------------------------------------------------------------

Button::Button(int x_, int y_, float scale_, FontRef font_, std::function<void()> onClick_,
               uint8_t active_, std::string_view text_, int32_t userValue_)
    : x(trunc16(x_)), y(trunc16(y_)), font(font_), active(active_), text(capText(text_)),
      userValue(userValue_), onClick(std::move(onClick_)), scale(scale_) {
  // Float arithmetic, as the sizes have always been computed (0.7 x 230 gives 161).
  const int n = static_cast<int>(text.size());
  // With font size 1 and scale 1 the height is 16, one glyph cell.
  height = trunc16(font.size * scale * 16.0f);
  // The width is one 16-pixel cell plus 10 pixels per further character. Five characters at size 1
  // and scale 1 give 4 * 10 + 16 = 56. An empty caption gives (-10 + 16) = 6.
  width = trunc16(scale * (font.size * static_cast<float>(n - 1) * 10.0f + font.size * 16.0f));
}

// Takes the size as given and ignores the caption's length.
Button::Button(int x_, int y_, int width_, int height_, float scale_, FontRef font_,
               std::function<void()> onClick_, uint8_t active_, std::string_view text_,
               int32_t userValue_)
    : x(trunc16(x_)), y(trunc16(y_)), height(trunc16(height_)), width(trunc16(width_)),
      font(font_), active(active_), text(capText(text_)), userValue(userValue_),
      onClick(std::move(onClick_)), scale(scale_) {}

// A shake only starts once this has run: updateHover needs shakeArmed.
void Button::setShake(int amplitudeX, int amplitudeY) {
  shakeAmplitudeX = trunc16(amplitudeX);
  shakeAmplitudeY = trunc16(amplitudeY);
  // There is no call that disarms the shake again.
  shakeArmed = 1;
}

// The test is strict on every edge, so a pointer exactly on the border is outside. A zero-sized
// client never hits.
bool Button::isInside(const WidgetContext& ctx) const {
  int mx = 0, my = 0;
  if (!mouseToVirtual(ctx, mx, my)) return false;
  return x < mx && mx < x + width && y < my && my < y + height;
}

// The handler runs only on a hit. A hit with an empty handler still returns true, which CheckBox
// and ListBox rely on because they build their Buttons with nullptr.
bool Button::click(const WidgetContext& ctx) const {
  if (!isInside(ctx)) return false;
  if (onClick) onClick();
  return true;
}

// A hover needs the shake armed, the button active, and either keyboard focus or the pointer
// inside. Otherwise the offsets return to zero so the button is drawn in place.
void Button::updateHover(const WidgetContext& ctx) {
  hovering = shakeArmed && active && (focused || isInside(ctx));
  if (!hovering) {
    shakeDx = shakeDy = 0;
    return;
  }
  // A new offset is picked at most every 20 ms. Between picks the button keeps its last offset.
  if (ctx.now > nextShakeTime) {
    // A zero amplitude means no movement on that axis (and no division by zero).
    shakeDx = shakeAmplitudeX > 0
                  ? static_cast<int16_t>(shakeAmplitudeX / 2 - std::rand() % shakeAmplitudeX)
                  : 0;
    shakeDy = shakeAmplitudeY > 0
                  ? static_cast<int16_t>(shakeAmplitudeY / 2 - std::rand() % shakeAmplitudeY)
                  : 0;
    nextShakeTime = ctx.now + 20;
  }
}

// ---- CheckBox ------------------------------------------------------------------

CheckBox::CheckBox(int x_, int y_, float scale_, FontRef font_, uint8_t active_,
                   std::string_view label_, int32_t clickSound)
    : x(trunc16(x_)), y(trunc16(y_)), font(font_), active(active_), text(capText(label_)),
      userValue(clickSound), scale(scale_) {
  // The square's side is the glyph cell truncated to whole pixels. Scale 1.5 gives 24.
  const int side = static_cast<int>(16.0f * scale);
  height = width = trunc16(side);
  // The square is a fixed-size Button whose caption is the tick mark. Its size does not depend on
  // the text.
  box = Button(x, y, side, side, scale, font, nullptr, 1, "");
  // The label starts right after the square and takes its size from the caption.
  label = Button(x + side, y, scale, font, nullptr, 1, text);
}

void CheckBox::setTicked(bool flag) {
  ticked = flag ? 1 : 0;
  // The tick is shown as the square's caption: one kMarkCharacter when ticked, empty otherwise.
  box.text = ticked ? std::string(1, kMarkCharacter) : std::string();
}

bool CheckBox::click(const WidgetContext& ctx) {
  // The square is tested first. The label is asked only when the square misses.
  if (!box.click(ctx) && !label.click(ctx)) return false;
  if (ctx.playEffect) ctx.playEffect(userValue);
  // The tick changes only after the sound has been asked for, and only on a hit.
  setTicked(!ticked);
  return true;
}

// ---- ListItem / ListBox --------------------------------------------------------

ListItem::ListItem(std::string_view t)
    : length(static_cast<uint16_t>(std::min<size_t>(t.size(), 0xFFFF))), text(t.substr(0, length)) {}

// Sizes come from rows and columns of 16-pixel cells. With rows 10, columns 20 and scale 1, the
// height is 160 and the width is 320 - (5 * 20 - 5) = 225.
ListBox::ListBox(int x_, int y_, float scale_, int rows_, int columns_, FontRef font_,
                 uint8_t active_, int32_t userValue_, bool multiSelect_)
    : x(trunc16(x_)), y(trunc16(y_)), font(font_), active(active_), userValue(userValue_),
      scale(scale_), multiSelect(multiSelect_ ? 1 : 0),
      columns(static_cast<uint8_t>(std::clamp(columns_, 0, 255))),
      rows(static_cast<uint8_t>(std::clamp(rows_, 0, 255))) {
  const float s = scale;
  height = trunc16(static_cast<float>(rows) * s * 16.0f);
  width = trunc16(static_cast<float>(columns) * s * 16.0f - static_cast<float>(5 * columns - 5));
  // The arrows stand in the scroll column right of the list. At scale 1 that is x + width.
  const int arrowX = static_cast<int>(x + width + 16.0f * s - 16.0f);
  upArrow = Button(arrowX, y, 16, 16, 1.0f, font, nullptr, 1, "");
  downArrow = Button(arrowX, static_cast<int>(y + height - 16.0f * s), 16, 16, 1.0f, font, nullptr,
                     1, "");
  // There is one row button per row that fits, each one cell high, stacked from y. They are made
  // once here, so later scale changes do not rebuild them.
  const float fit = visibleRows();
  for (int i = 0; i < fit; ++i) {
    rowButtons.emplace_back(x, static_cast<int>(y + 16.0f * i * s), width,
                            static_cast<int>(16.0f * s), s, font, nullptr, 1, "");
  }
}

float ListBox::visibleRows() const {
  if (scale <= 0.0f) return 0.0f;
  // height / 16 is integer division before the scale divides it. A height of 160 at scale 0.5
  // gives 10 / 0.5 = 20. A scale of zero or below gives no rows.
  return static_cast<float>(height / 16) / scale;
}

void ListBox::addItem(ListItem item) { items.push_back(std::move(item)); }

// Clearing also drops the selection and every mark, since marks are kept by item index.
void ListBox::clearItems() {
  items.clear();
  selected = -1;
  marks.fill(0);
}

// Returns null when nothing is selected or the index has run past the items.
const ListItem* ListBox::selectedItem() const {
  if (selected < 0 || static_cast<size_t>(selected) >= items.size()) return nullptr;
  return &items[static_cast<size_t>(selected)];
}

// Only the first kMaxMarks items can carry a mark, so the count looks no further.
uint16_t ListBox::countMarked() const {
  const size_t n = std::min(items.size(), kMaxMarks);
  uint16_t count = 0;
  for (size_t i = 0; i < n; ++i) count += marks[i] ? 1 : 0;
  return count;
}

// Returns the n-th marked item counting from 0 in list order, or null when fewer than n + 1 are
// marked.
const ListItem* ListBox::markedItem(int n) const {
  if (n < 0) return nullptr;
  const size_t limit = std::min(items.size(), kMaxMarks);
  for (size_t i = 0; i < limit; ++i) {
    if (marks[i] && n-- == 0) return &items[i];
  }
  return nullptr;
}

// When all items fit in the rows, the thumb fills the whole track between the arrows.
ThumbSpan ListBox::thumb() const {
  const double s = scale;
  const double n = static_cast<double>(items.size());
  if (items.size() <= rows) {
    return {static_cast<int>(y + 16.0 * s), static_cast<int>(y + height - 16.0 * s - 1.0)};
  }
  const double visible = visibleRows();
  // Continuing the 160-high example at scale 1, the track is 143 - 16 = 127.
  const double track = (y + height - 16.0 * s - 1.0) - (y + 16.0 * s);
  // The thumb's length is the visible share of the track. With 20 items and 10 visible, that is
  // 127 * 10 / 20 = 63.
  const int length = static_cast<int>(track * visible / n);
  double top = y + 16.0 * s;
  // The offset moves the thumb through the track's free part in proportion to firstVisible. At
  // firstVisible 10 the top is 16 + 10 * 64 / 10 = 80 and the bottom is 143.
  if (n - visible > 0.0) top += firstVisible * (track - length) / (n - visible);
  const int t = static_cast<int>(top);
  return {t, t + length};
}

// Arrow and row clicks are throttled to one every 50 ms while the button is held, which makes the
// repeat rate of a held arrow. A thumb drag is checked on every call.
bool ListBox::update(const WidgetContext& ctx) {
  if (!ctx.leftHeld) return false;
  const size_t n = items.size();
  if (ctx.now > nextRepeatTime) {
    nextRepeatTime = ctx.now + 50;
    if (upArrow.click(ctx)) {
      // The arrows stop at the ends. The down arrow stops when the last item reaches the bottom
      // row.
      if (firstVisible > 0) --firstVisible;
      return true;
    }
    if (downArrow.click(ctx)) {
      if (firstVisible + static_cast<size_t>(rows) < n) ++firstVisible;
      return true;
    }
    for (size_t i = 0; i < rowButtons.size(); ++i) {
      // A held pointer selects only in a single-select list. Multi-select lists toggle marks in
      // click instead.
      if (rowButtons[i].click(ctx) && firstVisible + i < n && !multiSelect) {
        selected = static_cast<int16_t>(firstVisible + i);
      }
    }
  }
  if (n > rows && ctx.clientWidth > 0 && ctx.clientHeight > 0) {
    const double s = scale;
    // The pointer is converted in floating point here, unlike mouseToVirtual, so the drag follows
    // sub-pixel steps.
    const double fx = static_cast<double>(ctx.mouseX) / ctx.clientWidth * 1024.0;
    const double fy = static_cast<double>(ctx.mouseY) / ctx.clientHeight * 768.0;
    // The drag zone is the scroll column between the two arrows.
    if (x + width + 1 < fx && fx < x + width + 1 + 16.0 * s && y + 16.0 * s < fy &&
        fy < y + height - 16.0 * s) {
      const double visible = visibleRows();
      const double track = (y + height - 16.0 * s - 1.0) - (y + 16.0 * s);
      const int length = static_cast<int>(track * visible / static_cast<double>(n));
      // pos is the pointer's distance from the track's top to the middle of the thumb. In the
      // 20-item example, fy 80 gives 80 - 31 - 16 = 33.
      const double pos = fy - length / 2 - y - 16.0 * s;
      // Track pixels per item scrolled. Here that is 64 / 10 = 6.4, so 33 / 6.4 truncates to
      // firstVisible 5.
      const double step = (track - length) / (static_cast<double>(n) - visible);
      // A thumb that fills the track leaves nothing to drag.
      if (step > 0.0) {
        const double maxFirst = static_cast<double>(n - rows);
        const double first = std::clamp(std::trunc(pos / step), 0.0, maxFirst);
        firstVisible = static_cast<uint16_t>(first);
      }
    }
  }
  // Thumb drags and row selections both report false. Only an arrow hit returns true.
  return false;
}

// Returns the item index rather than the row's position. Rows past the last item give -1.
int ListBox::rowAt(const WidgetContext& ctx) const {
  for (size_t i = 0; i < rowButtons.size(); ++i) {
    if (rowButtons[i].isInside(ctx) && firstVisible + i < items.size()) return static_cast<int>(firstVisible + i);
  }
  return -1;
}

void ListBox::select(int index) {
  if (items.empty()) {
    selected = -1;
    return;
  }
  // The upper bound is also held below 0x7FFF so the index fits the int16_t selection.
  const int last = static_cast<int>(std::min<size_t>(items.size(), 0x7FFF)) - 1;
  selected = static_cast<int16_t>(std::clamp(index, 0, last));
  const int shown = std::max(1, static_cast<int>(rowButtons.size()));
  if (selected < firstVisible) firstVisible = static_cast<uint16_t>(selected);
  // Scrolls the least distance that keeps the selection visible. With 10 rows shown and
  // firstVisible 0, selecting 12 sets firstVisible to 3.
  if (selected >= firstVisible + shown) firstVisible = static_cast<uint16_t>(selected - shown + 1);
}

void ListBox::navigate(ListKey key) {
  if (items.empty()) return;
  // A page is one row less than the rows shown, so one row stays in view across a page move.
  const int page = std::max(1, static_cast<int>(rowButtons.size()) - 1);
  if (selected < 0) {
    select(key == ListKey::End ? static_cast<int>(items.size()) - 1 : 0);
    return;
  }
  switch (key) {
    case ListKey::Up: select(selected - 1); break;
    case ListKey::Down: select(selected + 1); break;
    case ListKey::PageUp: select(selected - page); break;
    case ListKey::PageDown: select(selected + page); break;
    case ListKey::Home: select(0); break;
    case ListKey::End: select(static_cast<int>(items.size()) - 1); break;
  }
}

bool ListBox::noteRelease(const WidgetContext& ctx) {
  const int row = rowAt(ctx);
  // The time test uses unsigned subtraction, so it stays right across a wrap of the millisecond
  // clock.
  const bool twice = row >= 0 && row == lastReleaseRow && ctx.now - lastReleaseMs <= kDoubleClickMs;
  // A completed double-click starts afresh, so a third release is a single one.
  lastReleaseRow = twice ? -1 : row;
  lastReleaseMs = ctx.now;
  return twice;
}

bool ListBox::click(const WidgetContext& ctx) {
  bool hit = false;
  for (size_t i = 0; i < rowButtons.size(); ++i) {
    if (!rowButtons[i].click(ctx)) continue;
    hit = true;
    const size_t index = firstVisible + i;
    // Marks exist for the first 1,024 items only; later rows cannot be marked.
    if (index < items.size() && multiSelect && index < kMaxMarks) marks[index] ^= 1;
  }
  return hit;
}

// ---- TextEntry -----------------------------------------------------------------

TextEntry::TextEntry(int x_, int y_, int height_, int width_, FontRef font_, uint8_t active_,
                     int32_t userValue_)
    : x(trunc16(x_)), y(trunc16(y_)), height(trunc16(height_)), width(trunc16(width_)),
      font(font_), active(active_), userValue(userValue_) {}

// Holds at most kMaxWidgetText characters. keyDown stops adding at 30.
void TextEntry::setText(std::string_view t) { text = capText(t); }

void TextEntry::keyDown(uint16_t key, bool shiftHeld, bool capsLock) {
  // Backspace removes one character. The checks below then reject code 8, so nothing is added.
  if (key == 8 && !text.empty()) text.pop_back();
  // Codes from 0x6A up are ignored, as is any key once the text holds 30 characters.
  if (key >= 0x6A || text.size() >= 30) return;
  const bool letter = (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z');
  const bool digit = key >= '0' && key <= '9';
  if (!letter && !digit && key != 0x60 && key != 0x20) return;
  char c;
  // Codes 0x41 to 0x5A are letters. They become lower case unless Shift or Caps Lock is on, and
  // both together still give upper case.
  if (key >= 0x41 && key <= 0x5F) {
    c = static_cast<char>((shiftHeld || capsLock) ? key : key + 0x20);
  } else if (key > 0x5F) {
    // Codes 0x60 to 0x69 become the digits '0' to '9'. For example, 0x63 gives '3'.
    c = static_cast<char>(key - 0x30);
  } else {
    // What reaches here is a digit key or the space, added as it is.
    c = static_cast<char>(key);
  }
  text.push_back(c);
}

// The cursor alternates between a space and a bar. The next change comes 500 ms after this one.
void TextEntry::blink(uint32_t now) {
  if (now > nextBlinkTime) {
    cursorCharacter = cursorCharacter == ' ' ? '|' : ' ';
    nextBlinkTime = now + 500;
  }
}

std::string TextEntry::shownText() const {
  // An inactive entry shows its text without the cursor.
  return active ? text + cursorCharacter : text;
}

// ---- ellipsize -----------------------------------------------------------------

std::string ellipsize(std::string_view text, size_t n) {
  // Text shorter than n comes back whole. Text of exactly n characters is still cut and dotted.
  if (text.size() < n) return std::string(text);
  std::string out(text.substr(0, n));
  // "Highscores" with n 6 gives "Hig...". When n is below 3, every kept character becomes a dot.
  for (size_t i = 0; i < 3 && i < n; ++i) out[n - 1 - i] = '.';
  return out;
}

}  // namespace menu

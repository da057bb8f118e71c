#pragma once
// The menu widgets: Button, CheckBox, ListBox, TextEntry and the ListItem a
// list holds. Positions and sizes are virtual-screen pixels (1024 x 768, origin
// top left, y down). The logic lives in widgets.cpp and needs no GL; drawing is
// in widgets_draw.cpp.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace render { struct BitmapFont; }

namespace menu {

// What the widgets read from the outside world. The window procedure keeps the
// mouse fields; `now` is the millisecond clock at the time of the call.
struct WidgetContext {
  int16_t mouseX = 0;
  int16_t mouseY = 0;
  uint8_t leftHeld = 0;
  uint8_t shiftHeld = 0;
  uint16_t clientWidth = 1024;
  uint16_t clientHeight = 768;
  uint32_t now = 0;
  // Plays a check box's click sound (its user value); empty means silent.
  std::function<void(int32_t effect)> playEffect;
};

// A font as the widgets see it: the printing font and its size factor, which
// scales the 16-pixel glyph cell and so every widget size.
struct FontRef {
  const render::BitmapFont* font = nullptr;
  float size = 1.0f;
};

constexpr size_t kMaxWidgetText = 50;
constexpr char kMarkCharacter = static_cast<char>(149);
constexpr size_t kMaxMarks = 1024;

// Integer virtual-screen position of the mouse; false when the client size is 0.
bool mouseToVirtual(const WidgetContext& ctx, int& vx, int& vy);

struct Button {
  int16_t x = 0;
  int16_t y = 0;
  int16_t height = 0;
  int16_t width = 0;
  FontRef font;
  uint8_t active = 1;
  std::string text;
  int32_t userValue = 0;
  std::function<void()> onClick;
  float scale = 1.0f;
  int16_t shakeDx = 0;
  int16_t shakeDy = 0;
  int16_t shakeAmplitudeX = 0;
  int16_t shakeAmplitudeY = 0;
  uint8_t shakeArmed = 0;
  uint32_t nextShakeTime = 0;
  // The keyboard's choice on its screen: shakes as if the pointer were on it.
  uint8_t focused = 0;
  // Shaking under the pointer or as the keyboard's choice: drawn over the menu's kept picture.
  uint8_t hovering = 0;

  Button() = default;
  // Size from the font and the caption.
  Button(int x, int y, float scale, FontRef font, std::function<void()> onClick, uint8_t active,
         std::string_view text, int32_t userValue = 0);
  // Explicit size.
  Button(int x, int y, int width, int height, float scale, FontRef font,
         std::function<void()> onClick, uint8_t active, std::string_view text,
         int32_t userValue = 0);

  void setShake(int amplitudeX, int amplitudeY);
  bool isInside(const WidgetContext& ctx) const;
  // Runs the handler when the mouse is inside; true on a hit.
  bool click(const WidgetContext& ctx) const;
  // The hover shake, once per frame before draw.
  void updateHover(const WidgetContext& ctx);
  void draw() const;
};

struct CheckBox {
  int16_t x = 0;
  int16_t y = 0;
  int16_t height = 0;
  int16_t width = 0;
  FontRef font;
  uint8_t active = 1;
  std::string text;
  int32_t userValue = 0;  // the click sound
  uint8_t ticked = 0;
  float scale = 1.0f;
  Button box;
  Button label;

  CheckBox() = default;
  CheckBox(int x, int y, float scale, FontRef font, uint8_t active, std::string_view label,
           int32_t clickSound);

  void setTicked(bool flag);
  // A hit on the square or the label plays the sound and toggles the tick.
  bool click(const WidgetContext& ctx);
  void draw() const;
};

struct ListItem {
  uint16_t length = 0;
  std::string text;
  // Printed right-aligned in the row (a best score, a convict count); the row's own text
  // stays what the actions read.
  std::string right;
  // Printed instead of text when set (a map's title for its file name).
  std::string shown;

  ListItem() = default;
  explicit ListItem(std::string_view t);
};

// Keyboard movement of a list's selection.
enum class ListKey { Up, Down, PageUp, PageDown, Home, End };

// A second release on the same row within this time is a double-click.
inline constexpr uint32_t kDoubleClickMs = 400;

// Where the thumb lies in the scroll column, virtual-screen rows.
struct ThumbSpan {
  int top = 0;
  int bottom = 0;
};

struct ListBox {
  int16_t x = 0;
  int16_t y = 0;
  int16_t height = 0;
  int16_t width = 0;
  FontRef font;
  uint8_t active = 1;
  std::string text;
  int32_t userValue = 0;
  std::vector<ListItem> items;
  std::vector<Button> rowButtons;
  std::array<uint8_t, kMaxMarks> marks{};
  float scale = 1.0f;
  uint16_t firstVisible = 0;
  int16_t selected = -1;
  uint8_t multiSelect = 0;
  Button upArrow;
  Button downArrow;
  uint8_t columns = 0;
  uint8_t rows = 0;
  uint32_t nextRepeatTime = 0;
  // The last left-button release on a row: the double-click test.
  int32_t lastReleaseRow = -1;
  uint32_t lastReleaseMs = 0;

  ListBox() = default;
  ListBox(int x, int y, float scale, int rows, int columns, FontRef font, uint8_t active,
          int32_t userValue, bool multiSelect);

  void addItem(ListItem item);
  void addItem(std::string_view text) { addItem(ListItem(text)); }
  void clearItems();
  const ListItem* selectedItem() const;
  uint16_t countMarked() const;
  const ListItem* markedItem(int n) const;
  bool isMarked(size_t index) const { return index < kMaxMarks && marks[index] != 0; }
  // Rows that fit, (height div 16) / scale, as the drawing and dragging use it.
  float visibleRows() const;
  ThumbSpan thumb() const;

  // The item under the pointer, or -1.
  int rowAt(const WidgetContext& ctx) const;
  // Selects item index (clamped to the items; nothing when there are none) and scrolls
  // it into view. In a multi-select list the selection is the keyboard's cursor.
  void select(int index);
  // Moves the selection by a key; the first key on a list without a selection picks row 0.
  void navigate(ListKey key);
  // The pointer's row at a left-button release; true when it completes a double-click
  // on that row (the same row released twice within kDoubleClickMs).
  bool noteRelease(const WidgetContext& ctx);

  // Per frame while the left button is held: arrow scrolling, row selection, thumb drag.
  bool update(const WidgetContext& ctx);
  // On left-button release: toggles the mark of the hit row in a multi-select list.
  bool click(const WidgetContext& ctx);
  void draw() const;
};

struct TextEntry {
  int16_t x = 0;
  int16_t y = 0;
  int16_t height = 0;
  int16_t width = 0;
  FontRef font;
  uint8_t active = 1;
  std::string text;
  int32_t userValue = 0;
  uint32_t nextBlinkTime = 0;
  char cursorCharacter = ' ';

  TextEntry() = default;
  TextEntry(int x, int y, int height, int width, FontRef font, uint8_t active, int32_t userValue);

  void setText(std::string_view t);
  // A key-down with its virtual key code; Shift and Caps Lock choose upper case.
  void keyDown(uint16_t key, bool shiftHeld, bool capsLock);
  // Toggles the blinking cursor every 500 ms.
  void blink(uint32_t now);
  std::string shownText() const;
  void draw(uint32_t now);
};

// The first n characters of text, the last three of them turned into dots,
// when text has n or more characters; text itself otherwise.
std::string ellipsize(std::string_view text, size_t n);

}  // namespace menu

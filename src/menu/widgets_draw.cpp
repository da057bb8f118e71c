// Drawing of the menu widgets: frames and highlights as flat lines and quads on the
// top-down canvas, text through the bitmap fonts.
#include <string>

#include "menu/widgets.h"
#include "render/draw_record.h"
#include "render/flat_canvas.h"
#include "render/font.h"

namespace menu {

namespace {

void print(const FontRef& font, int x, int y, std::string_view text, int rotate, float scale) {
  if (font.font == nullptr || text.empty()) return;
  render::printText(*font.font, x, y, text, rotate, scale, true);
}

}  // namespace

void Button::draw() const {
  // A shaking button moves every few frames; the rest of the screen stays as it was.
  const render::OnTop onTop(hovering != 0);
  print(font, x + shakeDx, y + shakeDy, text, 0, scale);
}

void CheckBox::draw() const {
  {
    const render::FlatCanvas canvas;
    const float side = 16.0f * scale;
    const float fx = x, fy = y;
    canvas.grey(0.5f);
    canvas.lineLoop({{fx, fy}, {fx, fy + side}, {fx + side, fy + side}, {fx + side, fy}});
    canvas.grey(0.7f);
    canvas.lineLoop({{fx - 1.0f, fy - 1.0f},
                     {fx - 1.0f, fy + side + 1.0f},
                     {fx + side + 1.0f, fy + side + 1.0f},
                     {fx + side + 1.0f, fy - 1.0f}});
  }
  box.draw();
  label.draw();
}

void ListBox::draw() const {
  const float s = scale;
  const float cell = 16.0f * s;
  const float visible = visibleRows();
  const size_t n = items.size();
  {
    const render::FlatCanvas canvas;
    const float fx = x, fy = y, w = width, h = height;
    canvas.grey(0.5f);
    canvas.lineLoop({{fx, fy}, {fx, fy + h}, {fx + w, fy + h}, {fx + w, fy}});
    canvas.lineStrip({{fx + w, fy}, {fx + w + cell, fy}, {fx + w + cell, fy + h}, {fx + w, fy + h}});
    canvas.lines({{fx + w, fy + cell}, {fx + w + cell, fy + cell}, {fx + w, fy + h - cell}, {fx + w + cell, fy + h - cell}});

    canvas.grey(0.6f);
    const ThumbSpan t = thumb();
    canvas.quad(fx + w + 1.0f, static_cast<float>(t.top), fx + w + cell, static_cast<float>(t.bottom));

    for (size_t i = firstVisible; i < n && static_cast<float>(i - firstVisible) < visible; ++i) {
      const bool lit = multiSelect ? isMarked(i) : (selected >= 0 && i == size_t(selected));
      if (!lit) continue;
      const float r = static_cast<float>(i - firstVisible);
      canvas.quad(fx, fy + 16.0f * r * s, fx + w - 1.0f, fy + (16.0f * r + 16.0f) * s);
    }
    // The keyboard's cursor of a multi-select list: a frame around its row.
    if (multiSelect && selected >= firstVisible && static_cast<float>(selected - firstVisible) < visible &&
        static_cast<size_t>(selected) < n) {
      const float r = static_cast<float>(selected - firstVisible);
      canvas.grey(0.85f);
      canvas.lineLoop({{fx + 1.0f, fy + 16.0f * r * s + 1.0f},
                       {fx + 1.0f, fy + (16.0f * r + 16.0f) * s - 1.0f},
                       {fx + w - 2.0f, fy + (16.0f * r + 16.0f) * s - 1.0f},
                       {fx + w - 2.0f, fy + 16.0f * r * s + 1.0f}});
    }
  }
  for (size_t i = firstVisible; i < n && static_cast<float>(i) < firstVisible + visible; ++i) {
    const int rowY = static_cast<int>(y + 16.0f * static_cast<float>(i - firstVisible) * s);
    const std::string& right = items[i].right;
    // The right-hand text keeps its place; the row's own text gives way to it.
    const size_t room = right.empty() ? columns : (columns > right.size() + 1 ? columns - right.size() - 1 : 0);
    print(font, x, rowY, ellipsize(items[i].shown.empty() ? items[i].text : items[i].shown, room), 0, s);
    if (!right.empty()) {
      const int rightX = static_cast<int>(x + width - 4.0f - 10.0f * s * static_cast<float>(right.size()));
      print(font, rightX, rowY, right, 0, s);
    }
  }
  const int arrowX = static_cast<int>(x + width + cell);
  print(font, arrowX, y, ">", 1, s);
  print(font, arrowX, static_cast<int>(y + height - cell), "<", 1, s);
}

void TextEntry::draw(uint32_t now) {
  blink(now);
  const double advance = font.font ? render::glyphAdvance(font.font->size) : 0.0;
  // The cursor drawn alone lands on the pixel only where the glyphs stand whole pixels apart.
  if (!active || font.font == nullptr || advance != static_cast<double>(static_cast<int>(advance))) {
    print(font, x, y, shownText(), 0, 1.0f);
    return;
  }
  // The blinking cursor goes on top, where it is drawn where it would stand at the text's
  // end: the text under it stays still and need not be drawn again at every blink.
  print(font, x, y, text, 0, 1.0f);
  const size_t before = render::printableText(text).size();
  if (render::printableText(shownText()).size() == before) return;  // the text ended early
  const render::OnTop onTop(true);
  print(font, x + static_cast<int>(before) * static_cast<int>(advance), y, std::string(1, cursorCharacter), 0, 1.0f);
}

}  // namespace menu

// Drawing of the menu widgets: frames and highlights as flat lines and quads in a
// top-down 1024 x 768 projection, text through the bitmap fonts.
#include <GL/gl.h>

#include <string>

#include "menu/widgets.h"
#include "render/font.h"

namespace menu {

namespace {

void print(const FontRef& font, int x, int y, std::string_view text, int rotate, float scale) {
  if (font.font == nullptr || text.empty()) return;
  render::printText(*font.font, x, y, text, rotate, scale, true);
}

// Flat drawing in widget coordinates (y down); undone before any text is printed.
class FlatDrawing {
 public:
  FlatDrawing() {
    glShadeModel(GL_SMOOTH);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, 1024, 768, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
  }
  ~FlatDrawing() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glDisable(GL_BLEND);
  }
  FlatDrawing(const FlatDrawing&) = delete;
  FlatDrawing& operator=(const FlatDrawing&) = delete;
};

void grey(float g) { glColor3f(g, g, g); }

void quad(float x0, float y0, float x1, float y1) {
  glBegin(GL_QUADS);
  glVertex2f(x0, y0);
  glVertex2f(x0, y1);
  glVertex2f(x1, y1);
  glVertex2f(x1, y0);
  glEnd();
}

}  // namespace

void Button::draw() const { print(font, x + shakeDx, y + shakeDy, text, 0, scale); }

void CheckBox::draw() const {
  {
    FlatDrawing flat;
    const float side = 16.0f * scale;
    grey(0.5f);
    glBegin(GL_LINE_LOOP);
    glVertex2f(x, y);
    glVertex2f(x, y + side);
    glVertex2f(x + side, y + side);
    glVertex2f(x + side, y);
    glEnd();
    grey(0.7f);
    glBegin(GL_LINE_LOOP);
    glVertex2f(x - 1.0f, y - 1.0f);
    glVertex2f(x - 1.0f, y + side + 1.0f);
    glVertex2f(x + side + 1.0f, y + side + 1.0f);
    glVertex2f(x + side + 1.0f, y - 1.0f);
    glEnd();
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
    FlatDrawing flat;
    grey(0.5f);
    glBegin(GL_LINE_LOOP);
    glVertex2f(x, y);
    glVertex2f(x, y + height);
    glVertex2f(x + width, y + height);
    glVertex2f(x + width, y);
    glEnd();
    glBegin(GL_LINE_STRIP);
    glVertex2f(x + width, y);
    glVertex2f(x + width + cell, y);
    glVertex2f(x + width + cell, y + height);
    glVertex2f(x + width, y + height);
    glEnd();
    glBegin(GL_LINES);
    glVertex2f(x + width, y + cell);
    glVertex2f(x + width + cell, y + cell);
    glVertex2f(x + width, y + height - cell);
    glVertex2f(x + width + cell, y + height - cell);
    glEnd();

    grey(0.6f);
    const ThumbSpan t = thumb();
    quad(x + width + 1.0f, static_cast<float>(t.top), x + width + cell,
         static_cast<float>(t.bottom));

    for (size_t i = firstVisible; i < n && static_cast<float>(i - firstVisible) < visible; ++i) {
      const bool lit = multiSelect ? isMarked(i) : (selected >= 0 && i == size_t(selected));
      if (!lit) continue;
      const float r = static_cast<float>(i - firstVisible);
      quad(x, y + 16.0f * r * s, x + width - 1.0f, y + (16.0f * r + 16.0f) * s);
    }
  }
  for (size_t i = firstVisible; i < n && static_cast<float>(i) < firstVisible + visible; ++i) {
    const int rowY = static_cast<int>(y + 16.0f * static_cast<float>(i - firstVisible) * s);
    print(font, x, rowY, ellipsize(items[i].text, columns), 0, s);
  }
  const int arrowX = static_cast<int>(x + width + cell);
  print(font, arrowX, y, ">", 1, s);
  print(font, arrowX, static_cast<int>(y + height - cell), "<", 1, s);
}

void TextEntry::draw(uint32_t now) {
  blink(now);
  print(font, x, y, shownText(), 0, 1.0f);
}

}  // namespace menu

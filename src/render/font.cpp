#include "render/font.h"

#include "render/draw_record.h"
#include "render/gl_guards.h"
#include "render/textures.h"

namespace render {

GlyphQuad glyphCell(int cell, float size) {
  const int cellSize = int(size * 16.0f);
  const float cx = float(cell % 16) / 16.0f;
  // The top row is nudged off the texture's edge so it does not bleed.
  const float cy = cell / 16 == 0 ? 0.0001f : float(cell / 16) / 16.0f;
  GlyphQuad q{};
  const float s0 = cx, s1 = cx + 0.0625f;
  const float t0 = 1.0f - cy - 0.0625f, t1 = 1.0f - cy;
  q.s[0] = s0; q.t[0] = t0; q.x[0] = 0;        q.y[0] = 0;
  q.s[1] = s1; q.t[1] = t0; q.x[1] = cellSize; q.y[1] = 0;
  q.s[2] = s1; q.t[2] = t1; q.x[2] = cellSize; q.y[2] = cellSize;
  q.s[3] = s0; q.t[3] = t1; q.x[3] = 0;        q.y[3] = cellSize;
  return q;
}

BitmapFont loadFont(const char* path, float size) {
  BitmapFont font;
  font.size = size;
  loadFontTexture(font.texture, path);
  return font;
}

std::string printableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0) break;  // the text ends at its terminator
    if (c >= 32 && c <= 159) out.push_back(ch);
  }
  return out;
}

void printText(const BitmapFont& font, int x, int y, std::string_view text, int rotate,
               float scale, bool white) {
  if (DrawRecord* record = activeDrawRecord()) {
    DrawCommand c;
    c.font = &font;
    c.x = x;
    c.y = y;
    c.text = std::string(text);
    c.rotate = rotate;
    c.scale = scale;
    c.white = white;
    record->add(std::move(c));
    return;
  }
  if (rotate > 1) rotate = 1;
  const std::string shown = printableText(text);
  glShadeModel(GL_SMOOTH);
  if (white) glColor3f(1, 1, 1);
  glEnable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glBlendFunc(GL_DST_COLOR, GL_ZERO);
  glBindTexture(GL_TEXTURE_2D, font.texture);
  glDisable(GL_DEPTH_TEST);

  {
    FlatProjection flat(FlatProjection::YAxis::Up, -1.0, 0.0);
    MatrixGuard modelview;
    glLoadIdentity();

    const double top = 768.0 - double(scale) * font.size * 16.0 - y;
    const double advance = glyphAdvance(font.size);
    // Each pass is one batch of quads: a draw per glyph costs a software renderer far
    // more than the glyph's pixels.
    const auto pass = [&](int firstCell) {
      glTranslated(x, top, 0);
      glScalef(scale, scale, 0);
      if (rotate) glRotatef(90, 0, 0, 1);
      if (shown.empty()) return;
      glBegin(GL_QUADS);
      double pen = 0.0;
      for (char ch : shown) {
        const GlyphQuad q = glyphCell(firstCell + static_cast<unsigned char>(ch), font.size);
        for (int c = 0; c < 4; ++c) {
          glTexCoord2f(q.s[c], q.t[c]);
          glVertex2d(pen + q.x[c], q.y[c]);
        }
        pen += advance;
      }
      glEnd();
    };
    // Mask first: it darkens the glyph's shape; then the colour glyph is added on top.
    pass(96);
    glBlendFunc(GL_ONE, GL_ONE);
    glLoadIdentity();
    pass(-32);
  }
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glDisable(GL_BLEND);
}

}  // namespace render

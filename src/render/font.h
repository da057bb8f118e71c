#pragma once
// Bitmap-font text in the 1024 x 768 virtual screen.
#include <GL/gl.h>

#include <string>
#include <string_view>

namespace render {

// A 16 x 16 grid of glyphs in one texture.
// Colour glyphs of codes 32..159 are cells 0..127, their masks cells 128..255.
struct BitmapFont {
  GLuint texture = 0;  // 0 when the bitmap could not be read
  float size = 1.0f;
};

// Texture coordinates and vertices of one glyph cell's quad, corners in list order.
struct GlyphQuad {
  float s[4], t[4];
  int x[4], y[4];
};
GlyphQuad glyphCell(int cell, float size);
// Distance from one glyph to the next.
inline double glyphAdvance(float size) { return double(size) * 10.0; }

BitmapFont loadFont(const char* path, float size);

// The bytes printText draws glyphs for: codes outside 32..159 have no glyph and are left out.
std::string printableText(std::string_view text);

// x: left edge of the first glyph; y: distance from the top of the screen to the top of the row.
// Leaves blending off, depth test and lighting on, blend function (GL_ONE, GL_ONE).
void printText(const BitmapFont& font, int x, int y, std::string_view text, int rotate,
               float scale, bool white);

}  // namespace render

/*
 * Renders text through FreeType for the content images. A Face owns its own library and face
 * handles: the constructor opens both, releasing the library again if the font will not open, and
 * the destructor closes both. glyph renders one character at the asked size into a 0..1 Coverage,
 * and textWidth and draw call it for each byte of the string, so every character is rendered
 * afresh each time it is measured or drawn.
 */
#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <stdexcept>

namespace content {

struct Face::Impl {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
};

Face::Face(const std::string& fileName) : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->lib)) throw std::runtime_error("FreeType cannot start");
  const std::string path = std::string(kFontDir) + fileName;
  if (FT_New_Face(impl_->lib, path.c_str(), 0, &impl_->face)) {
    FT_Done_FreeType(impl_->lib);
    throw std::runtime_error("cannot open font " + path);
  }
}

Face::~Face() {
  FT_Done_Face(impl_->face);
  FT_Done_FreeType(impl_->lib);
}

Coverage Face::glyph(uint32_t code, float pixelSize) {
  Coverage c;
  // The size goes in as 26.6 fixed point at 72 dpi, so points equal pixels: 12.5 pixels becomes
  // 800 units.
  FT_Set_Char_Size(impl_->face, 0, static_cast<FT_F26Dot6>(std::lround(pixelSize * 64)), 72, 72);
  // A code the face cannot load gives an empty Coverage with zero advance, so it adds no width and
  // moves no pen.
  if (FT_Load_Char(impl_->face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) return c;
  const FT_GlyphSlot g = impl_->face->glyph;
  c.width = static_cast<int>(g->bitmap.width);
  c.height = static_cast<int>(g->bitmap.rows);
  c.left = g->bitmap_left;
  c.top = g->bitmap_top;
  c.advance = g->advance.x / 64.0f;
  c.a.resize(static_cast<size_t>(c.width) * c.height);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      c.a[static_cast<size_t>(y) * c.width + x] = g->bitmap.buffer[y * g->bitmap.pitch + x] / 255.0f;
  return c;
}

float Face::textWidth(const std::string& text, float pixelSize) {
  float w = 0;
  for (unsigned char ch : text) w += glyph(ch, pixelSize).advance;
  return w;
}

float Face::draw(Image& img, float x, float y, const std::string& text, float pixelSize, Rgb colour,
                 float alpha) {
  for (unsigned char ch : text) {
    const Coverage c = glyph(ch, pixelSize);
    const int ox = static_cast<int>(std::lround(x)) + c.left;
    // Image rows grow downwards, so the bitmap's first row lies top pixels above the baseline y.
    const int oy = static_cast<int>(std::lround(y)) - c.top;
    for (int gy = 0; gy < c.height; ++gy)
      for (int gx = 0; gx < c.width; ++gx) img.blend(ox + gx, oy + gy, colour, alpha * c.at(gx, gy));
    x += c.advance;
  }
  return x;
}

}  // namespace content

#pragma once
// Glyph rendering with FreeType from the DejaVu faces.
#include <memory>
#include <string>

#include "image.h"

namespace content {

inline constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";

// A coverage bitmap of one glyph or string: row-major, 0..1.
struct Coverage {
  int width = 0, height = 0;
  int left = 0, top = 0;  // offset of the bitmap from the pen position (top above baseline)
  float advance = 0;      // pixels
  std::vector<float> a;
  float at(int x, int y) const {
    return (x < 0 || y < 0 || x >= width || y >= height) ? 0.0f : a[static_cast<size_t>(y) * width + x];
  }
};

class Face {
 public:
  // Throws std::runtime_error when the file cannot be opened.
  explicit Face(const std::string& fileName);
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  Coverage glyph(uint32_t code, float pixelSize);
  float textWidth(const std::string& text, float pixelSize);
  // Draws text with its baseline at y, starting at x; returns the pen position after it.
  float draw(Image& img, float x, float y, const std::string& text, float pixelSize, Rgb colour,
             float alpha = 1.0f);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace content

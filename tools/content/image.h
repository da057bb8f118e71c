#pragma once
// Pictures in memory and the file formats the game and people read them in.
#include <cstdint>
#include <string>
#include <vector>

namespace content {

struct Rgb {
  float r = 0, g = 0, b = 0;
};
inline Rgb mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline Rgb scale(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb hex(uint32_t rgb);

// Straight RGBA, rows top first, colour channels 0..1.
struct Image {
  int width = 0, height = 0;
  std::vector<float> px;  // 4 floats per pixel

  Image() = default;
  Image(int w, int h, Rgb fill = {}, float alpha = 1.0f);
  float* at(int x, int y) { return &px[(static_cast<size_t>(y) * width + x) * 4]; }
  const float* at(int x, int y) const { return &px[(static_cast<size_t>(y) * width + x) * 4]; }
  Rgb rgb(int x, int y) const {
    const float* p = at(x, y);
    return {p[0], p[1], p[2]};
  }
  void set(int x, int y, Rgb c, float a = 1.0f);
  // Source-over blend of colour c with coverage a.
  void blend(int x, int y, Rgb c, float a);
  // Copies src into this picture at (x0, y0), clipped.
  void paste(const Image& src, int x0, int y0);
  // 8-bit channels, clamped and rounded.
  uint8_t byte(int x, int y, int channel) const;
};

// Anti-aliased filled shapes (coverage by 4 x 4 supersampling).
void fillCircle(Image& img, float cx, float cy, float radius, Rgb c, float alpha = 1.0f);
void fillRect(Image& img, float x0, float y0, float x1, float y1, Rgb c, float alpha = 1.0f);
void fillRoundRect(Image& img, float x0, float y0, float x1, float y1, float radius, Rgb c,
                   float alpha = 1.0f);
// Convex or concave polygon, even-odd rule.
void fillPolygon(Image& img, const std::vector<std::pair<float, float>>& pts, Rgb c,
                 float alpha = 1.0f);
void drawLine(Image& img, float x0, float y0, float x1, float y1, float width, Rgb c,
              float alpha = 1.0f);

// Windows bitmaps with the 40-byte header, stored bottom row first.
std::vector<uint8_t> encodeBmp24(const Image& img);
// The picture's rows spread over height rows, each the area-weighted mean of the 8-bit
// rows it covers, cut to a whole step, as a mipmapped texture upload's box filter scales
// a picture whose height is not a power of two. Stored that way, such a picture uploads
// unscaled into the same texture.
Image stretchedRows(const Image& drawn, int height);
// Paletted bitmaps: `indices` holds one palette index per pixel, rows top first.
// bits is 1, 4 or 8; the palette has at most 2^bits colours.
std::vector<uint8_t> encodeBmpIndexed(int width, int height, const std::vector<uint8_t>& indices,
                                      const std::vector<Rgb>& palette, int bits);
// Grey picture as an 8-bit bitmap with a grey ramp palette.
std::vector<uint8_t> encodeBmpGrey8(const Image& img);
// The raw RGBA picture of the HUD: int32 width, int32 height, rows bottom first.
std::vector<uint8_t> encodeRawRgba(const Image& img);
// PNG, 8-bit RGB for looking at pictures, or RGBA (straight alpha) for icons.
std::vector<uint8_t> encodePng(const Image& img, bool withAlpha = false);

}  // namespace content

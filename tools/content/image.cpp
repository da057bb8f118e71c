/*
 * Implements the float RGBA picture, its anti-aliased drawing and the encoders to 24-bit, paletted
 * and grey bitmaps, raw RGBA and PNG. Every shape routine passes an inside test to fillShape,
 * which samples it 4 x 4 times per pixel and hands the coverage to Image::blend, a straight-alpha
 * source-over. The encoders read pixels through Image::byte, which clamps and rounds to 8 bits.
 * Bitmaps and raw RGBA are written bottom row first with little-endian fields, and both bitmap
 * kinds share bmpHeaders. PNG is written top row first with big-endian fields.
 */
#include "image.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace content {

Rgb hex(uint32_t rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f};
}

// Every pixel gets the fill colour and alpha. Callers pass alpha 0 to start from a transparent
// canvas.
Image::Image(int w, int h, Rgb fill, float alpha) : width(w), height(h) {
  px.resize(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = fill.r;
    px[i + 1] = fill.g;
    px[i + 2] = fill.b;
    px[i + 3] = alpha;
  }
}

// Writes outside the picture are dropped, so callers may draw past the edges.
void Image::set(int x, int y, Rgb c, float a) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  float* p = at(x, y);
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = a;
}

// The result colour is the coverage-weighted mean divided by the new alpha. White at a = 0.5 over
// a transparent pixel gives outA = 0.5 and colour (0.5 / 0.5) = 1, so the pixel is full white at
// half alpha, not grey. Coverage above 1 counts as 1.
void Image::blend(int x, int y, Rgb c, float a) {
  if (x < 0 || y < 0 || x >= width || y >= height || a <= 0) return;
  a = std::min(a, 1.0f);
  float* p = at(x, y);
  const float outA = a + p[3] * (1 - a);
  if (outA <= 0) return;
  p[0] = (c.r * a + p[0] * p[3] * (1 - a)) / outA;
  p[1] = (c.g * a + p[1] * p[3] * (1 - a)) / outA;
  p[2] = (c.b * a + p[2] * p[3] * (1 - a)) / outA;
  p[3] = outA;
}

// Each source pixel is blended with its own alpha, so transparent parts of src leave this picture
// unchanged. Clipping comes from blend's bounds check.
void Image::paste(const Image& src, int x0, int y0) {
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      const float* s = src.at(x, y);
      blend(x0 + x, y0 + y, {s[0], s[1], s[2]}, s[3]);
    }
}

// For example, 0.5 becomes lround(127.5) = 128, and values outside 0..1 are clamped first.
uint8_t Image::byte(int x, int y, int channel) const {
  const float v = std::clamp(at(x, y)[channel], 0.0f, 1.0f);
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

namespace {

// Coverage of a pixel by a shape, by 4 x 4 samples.
template <class Inside>
void fillShape(Image& img, float x0, float y0, float x1, float y1, Rgb c, float alpha,
               Inside inside) {
  // The bounding box is widened by one pixel and cut to the picture. Pixels outside it are never
  // tested, so the inside test only matters within the box.
  const int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 1);
  const int iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
  const int ix1 = std::min(img.width - 1, static_cast<int>(std::ceil(x1)) + 1);
  const int iy1 = std::min(img.height - 1, static_cast<int>(std::ceil(y1)) + 1);
  for (int y = iy0; y <= iy1; ++y)
    for (int x = ix0; x <= ix1; ++x) {
      // The 16 samples sit at offsets 0.125, 0.375, 0.625 and 0.875 on each axis. A pixel half
      // inside the shape gets 8 hits, so it is blended at alpha / 2.
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
          if (inside(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f)) ++hits;
      if (hits) img.blend(x, y, c, alpha * hits / 16.0f);
    }
}

// Little-endian, as the bitmap headers and the raw RGBA header need.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Big-endian, as PNG lengths, sizes and CRCs need.
void putBE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void bmpHeaders(std::vector<uint8_t>& out, int width, int height, int bits, int paletteSize,
                uint32_t imageBytes) {
  // The offset is the 14-byte file header, the 40-byte info header and 4 bytes per palette entry:
  // 54 for 24-bit and 1078 for 8-bit paletted.
  const uint32_t offset = 14 + 40 + 4 * paletteSize;
  out.push_back('B');
  out.push_back('M');
  put32(out, offset + imageBytes);
  put32(out, 0);
  put32(out, offset);
  put32(out, 40);
  put32(out, static_cast<uint32_t>(width));
  // A positive height marks bottom-up rows, which matches the order the encoders write.
  put32(out, static_cast<uint32_t>(height));
  put16(out, 1);
  put16(out, static_cast<uint16_t>(bits));
  put32(out, 0);  // no compression
  put32(out, imageBytes);
  put32(out, 2835);  // 72 dpi
  put32(out, 2835);
  put32(out, static_cast<uint32_t>(paletteSize));
  put32(out, 0);
}

}  // namespace

void fillCircle(Image& img, float cx, float cy, float radius, Rgb c, float alpha) {
  fillShape(img, cx - radius, cy - radius, cx + radius, cy + radius, c, alpha,
            [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; });
}

void fillRect(Image& img, float x0, float y0, float x1, float y1, Rgb c, float alpha) {
  fillShape(img, x0, y0, x1, y1, c, alpha,
            [&](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
}

void fillRoundRect(Image& img, float x0, float y0, float x1, float y1, float r, Rgb c, float alpha) {
  fillShape(img, x0, y0, x1, y1, c, alpha, [&](float x, float y) {
    if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
    // qx and qy measure how far a point lies beyond the rectangle shrunk by r. On the straight
    // edges one of them is 0. With r = 40 over 12..236, the point (12.5, 12.5) gives 39.5² + 39.5²
    // > 40², so it is outside.
    const float qx = std::max({x0 + r - x, x - (x1 - r), 0.0f});
    const float qy = std::max({y0 + r - y, y - (y1 - r), 0.0f});
    return qx * qx + qy * qy <= r * r;
  });
}

void fillPolygon(Image& img, const std::vector<std::pair<float, float>>& pts, Rgb c, float alpha) {
  if (pts.size() < 3) return;
  float x0 = pts[0].first, x1 = x0, y0 = pts[0].second, y1 = y0;
  for (auto [x, y] : pts) {
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
  fillShape(img, x0, y0, x1, y1, c, alpha, [&](float x, float y) {
    bool in = false;
    // The test flips at each edge that crosses the horizontal line through the point to its right.
    // j trails i, so the last edge closes the polygon. A flat edge fails the first test, so its
    // division never runs.
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      const auto [xi, yi] = pts[i];
      const auto [xj, yj] = pts[j];
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  });
}

void drawLine(Image& img, float x0, float y0, float x1, float y1, float width, Rgb c, float alpha) {
  const float dx = x1 - x0, dy = y1 - y0;
  const float len2 = dx * dx + dy * dy;
  const float hw = width / 2;
  fillShape(img, std::min(x0, x1) - hw, std::min(y0, y1) - hw, std::max(x0, x1) + hw,
            std::max(y0, y1) + hw, c, alpha, [&](float x, float y) {
              // The point is projected onto the segment and the projection clamped to it, which
              // makes round caps. A zero-length line becomes a dot of radius width / 2.
              float t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
              t = std::clamp(t, 0.0f, 1.0f);
              const float ex = x0 + t * dx - x, ey = y0 + t * dy - y;
              return ex * ex + ey * ey <= hw * hw;
            });
}

// Example: 100 drawn rows into 64 gives span 1.5625. Stored row 1 covers drawn rows 1.5625..3.125,
// weighting row 1 by 0.4375, row 2 by 1 and row 3 by 0.125. The weights total the span, so
// dividing by span gives the mean.
Image stretchedRows(const Image& drawn, int height) {
  Image out(drawn.width, height);
  const double span = double(drawn.height) / height;  // drawn rows per stored row
  for (int y = 0; y < height; ++y) {
    const double top = y * span, bottom = (y + 1) * span;
    for (int x = 0; x < drawn.width; ++x) {
      double sum[3] = {0, 0, 0};
      for (int row = int(top); row < drawn.height && row < bottom; ++row) {
        const double weight = std::min<double>(row + 1, bottom) - std::max<double>(row, top);
        for (int c = 0; c < 3; ++c) sum[c] += weight * drawn.byte(x, row, c);
      }
      Rgb mean;
      // The int cast truncates to a whole 8-bit step, so byte() later returns exactly that value.
      // Alpha is left at 1.
      mean.r = float(int(sum[0] / span)) / 255.0f;
      mean.g = float(int(sum[1] / span)) / 255.0f;
      mean.b = float(int(sum[2] / span)) / 255.0f;
      out.set(x, y, mean);
    }
  }
  return out;
}

std::vector<uint8_t> encodeBmp24(const Image& img) {
  // Rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, stored as 16.
  const int stride = (img.width * 3 + 3) & ~3;
  std::vector<uint8_t> out;
  bmpHeaders(out, img.width, img.height, 24, 0, static_cast<uint32_t>(stride * img.height));
  // Rows go bottom first, with channels in B, G, R order. The resize zero-fills the padding.
  for (int y = img.height - 1; y >= 0; --y) {
    const size_t start = out.size();
    for (int x = 0; x < img.width; ++x) {
      out.push_back(img.byte(x, y, 2));
      out.push_back(img.byte(x, y, 1));
      out.push_back(img.byte(x, y, 0));
    }
    out.resize(start + stride, 0);
  }
  return out;
}

std::vector<uint8_t> encodeBmpIndexed(int width, int height, const std::vector<uint8_t>& indices,
                                      const std::vector<Rgb>& palette, int bits) {
  // Bits per row are rounded up to 32. For example, width 10 at 4 bits is 40 bits, stored as 8
  // bytes.
  const int stride = ((width * bits + 31) / 32) * 4;
  std::vector<uint8_t> out;
  const int paletteSize = 1 << bits;
  bmpHeaders(out, width, height, bits, paletteSize, static_cast<uint32_t>(stride * height));
  // The palette always has 2^bits entries. Entries past the given colours are black, and each
  // entry is stored as B, G, R, 0.
  for (int i = 0; i < paletteSize; ++i) {
    const Rgb c = i < static_cast<int>(palette.size()) ? palette[i] : Rgb{};
    auto b = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    out.push_back(b(c.b));
    out.push_back(b(c.g));
    out.push_back(b(c.r));
    out.push_back(0);
  }
  // Pixels are packed high bits first. At 4 bits an even x shifts by 4 and an odd x by 0; at 1
  // bit, x = 0 shifts by 7.
  const int perByte = 8 / bits;
  for (int y = height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < width; ++x) {
      // Masking keeps an index too large for bits from spilling into neighbouring pixels.
      const uint8_t v = indices[static_cast<size_t>(y) * width + x] & ((1 << bits) - 1);
      const int shift = 8 - bits * (x % perByte + 1);
      row[x / perByte] |= static_cast<uint8_t>(v << shift);
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

std::vector<uint8_t> encodeBmpGrey8(const Image& img) {
  std::vector<Rgb> palette(256);
  // Index i is grey i/255. Each pixel's index is the rounded mean of r, g and b, and alpha is
  // ignored.
  for (int i = 0; i < 256; ++i) palette[i] = {i / 255.0f, i / 255.0f, i / 255.0f};
  std::vector<uint8_t> idx(static_cast<size_t>(img.width) * img.height);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const Rgb c = img.rgb(x, y);
      const float g = std::clamp((c.r + c.g + c.b) / 3.0f, 0.0f, 1.0f);
      idx[static_cast<size_t>(y) * img.width + x] = static_cast<uint8_t>(std::lround(g * 255));
    }
  return encodeBmpIndexed(img.width, img.height, idx, palette, 8);
}

// The data is two 32-bit little-endian sizes, then 4 bytes per pixel, bottom row first, with no
// padding.
std::vector<uint8_t> encodeRawRgba(const Image& img) {
  std::vector<uint8_t> out;
  put32(out, static_cast<uint32_t>(img.width));
  put32(out, static_cast<uint32_t>(img.height));
  for (int y = img.height - 1; y >= 0; --y)
    for (int x = 0; x < img.width; ++x)
      for (int ch = 0; ch < 4; ++ch) out.push_back(img.byte(x, y, ch));
  return out;
}

std::vector<uint8_t> encodePng(const Image& img, bool withAlpha) {
  const int channels = withAlpha ? 4 : 3;
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(img.height) * (img.width * channels + 1));
  // Each scanline starts with filter type 0 (none). All rows then go compressed at zlib level 6
  // into one IDAT chunk.
  for (int y = 0; y < img.height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < img.width; ++x)
      for (int ch = 0; ch < channels; ++ch) raw.push_back(img.byte(x, y, ch));
  }
  // compressBound is the worst case, and z is cut to the length compress2 reports.
  uLongf zlen = compressBound(raw.size());
  std::vector<uint8_t> z(zlen);
  compress2(z.data(), &zlen, raw.data(), raw.size(), 6);
  z.resize(zlen);

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Each chunk is a length, then type and data, then a CRC over the type and data only, since
  // start is taken after the length.
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    putBE32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    putBE32(out, static_cast<uint32_t>(crc));
  };
  std::vector<uint8_t> ihdr;
  putBE32(ihdr, static_cast<uint32_t>(img.width));
  putBE32(ihdr, static_cast<uint32_t>(img.height));
  // Bit depth 8, colour type 6 (RGBA) or 2 (RGB), then compression, filter and interlace, all 0.
  ihdr.insert(ihdr.end(), {8, static_cast<uint8_t>(withAlpha ? 6 : 2), 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IDAT", z);
  chunk("IEND", {});
  return out;
}

}  // namespace content

// Bitmap decoding from memory. It opens no file and shows no message, so programs
// without a display (the fuzz programs among them) can use it alone.
#include "render/bitmap.h"

#include <array>

namespace render {
namespace {

// Little-endian reads; callers check that at + 1 or at + 3 lies inside b first.
uint16_t u16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
uint32_t u32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
         (uint32_t(b[at + 3]) << 24);
}

constexpr size_t kFileHeader = 14;

}  // namespace

BitmapError decodeBitmap(std::span<const uint8_t> b, RgbImage& out) {
  // Eighteen bytes cover the 14-byte file header and the 4-byte header size read next.
  if (b.size() < kFileHeader + 4 || b[0] != 'B' || b[1] != 'M') return BitmapError::Format;
  const uint32_t offBits = u32(b, 10);
  const uint32_t headerSize = u32(b, 14);
  int64_t width = 0, height = 0;
  unsigned bpp = 0;
  size_t paletteEntryBytes = 0;
  uint64_t paletteCount = 0;
  // The 12-byte header holds unsigned 16-bit sizes, so it can never mark a top-down picture; its
  // palette entries are 3 bytes.
  if (headerSize == 12) {
    if (b.size() < kFileHeader + 12) return BitmapError::Format;
    width = u16(b, 18);
    height = u16(b, 20);
    bpp = u16(b, 24);
    paletteEntryBytes = 3;
    if (bpp <= 8) paletteCount = uint64_t{1} << bpp;
  } else if (headerSize >= 40 && headerSize <= 124) {
    if (b.size() < kFileHeader + 40) return BitmapError::Format;
    // The longer header's sizes are signed 32-bit; a negative height means the rows are stored top
    // row first.
    width = int32_t(u32(b, 18));
    height = int32_t(u32(b, 22));
    bpp = u16(b, 28);
    const uint32_t compression = u32(b, 30);
    if (compression != 0) return BitmapError::Format;  // only uncompressed pictures
    paletteEntryBytes = 4;
    if (bpp <= 8) {
      paletteCount = uint64_t{1} << bpp;
      const uint32_t used = u32(b, 46);
      // A used-colour count of 0 keeps the full 1 << bpp entries; a smaller count trims the
      // palette and a larger one is ignored.
      if (used != 0 && used < paletteCount) paletteCount = used;
    }
  } else {
    return BitmapError::Format;
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return BitmapError::Format;
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || height <= 0) return BitmapError::Format;
  // At most 2^26 pixels, so the byte count width * height * 3 below fits easily.
  if (width * height > kMaxBitmapPixels) return BitmapError::Memory;

  // Palette, padded to 256 black entries so any index is safe.
  std::array<std::array<uint8_t, 3>, 256> palette{};
  const uint64_t paletteStart = kFileHeader + uint64_t(headerSize);
  const uint64_t paletteEnd = paletteStart + paletteCount * paletteEntryBytes;
  if (paletteEnd > b.size()) return BitmapError::Conversion;
  for (uint64_t i = 0; i < paletteCount; ++i) {
    const size_t at = size_t(paletteStart + i * paletteEntryBytes);
    // Each entry is stored blue, green, red and kept as red, green, blue.
    palette[i] = {b[at + 2], b[at + 1], b[at]};
  }

  // Rows are padded to whole 4-byte words: 5 pixels at 24 bits give (120 + 31) / 32 * 4 = 16
  // bytes, at 4 bits (20 + 31) / 32 * 4 = 4 bytes.
  const uint64_t stride = ((uint64_t(width) * bpp + 31) / 32) * 4;
  // An offset of 0 puts the pixels straight after the palette.
  const uint64_t dataStart = offBits != 0 ? offBits : paletteEnd;
  // The subtraction comes only after dataStart is known to lie inside b, so it cannot wrap, and
  // every row read below stays inside the buffer.
  if (dataStart > b.size() || stride * uint64_t(height) > b.size() - dataStart) {
    return BitmapError::Conversion;
  }

  RgbImage img;
  img.width = int32_t(width);
  img.height = int32_t(height);
  try {
    img.pixels.resize(size_t(width * height * 3));
  } catch (const std::bad_alloc&) {
    return BitmapError::Memory;
  }
  for (int64_t row = 0; row < height; ++row) {
    // The image keeps the bottom row first whatever the file's order.
    const int64_t fileRow = topDown ? height - 1 - row : row;
    const uint8_t* src = b.data() + dataStart + uint64_t(fileRow) * stride;
    uint8_t* dst = img.pixels.data() + row * width * 3;
    for (int64_t x = 0; x < width; ++x, dst += 3) {
      switch (bpp) {
        case 24: dst[0] = src[x * 3 + 2]; dst[1] = src[x * 3 + 1]; dst[2] = src[x * 3]; break;
        case 32: dst[0] = src[x * 4 + 2]; dst[1] = src[x * 4 + 1]; dst[2] = src[x * 4]; break;
        default: {
          unsigned index;
          // Packed pixels start from the high bits: at 4 bits x = 0 takes the high nibble and x =
          // 1 the low; at 1 bit x = 0 takes bit 7.
          if (bpp == 8) index = src[x];
          else if (bpp == 4) index = (src[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F;
          else index = (src[x / 8] >> (7 - (x & 7))) & 1;
          dst[0] = palette[index][0];
          dst[1] = palette[index][1];
          dst[2] = palette[index][2];
        }
      }
    }
  }
  out = std::move(img);
  return BitmapError::None;
}

}  // namespace render

// The bitmap reader: every bit depth and header, row padding, row order, and
// damaged files refused without reading outside the bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "platform/platform.h"
#include "render/bitmap.h"
#include "render/textures.h"

namespace {

using render::BitmapError;
using render::RgbImage;
using Bytes = std::vector<uint8_t>;

// Both helpers write little-endian values into bytes that already exist, so the buffer must reach
// at + 2 or at + 4.
void put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// The defaulted == lets ASSERT_EQ compare expected and decoded pixels.
struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Builds a bitmap file. pixels are given top row first as the picture looks;
// for palette depths they are indices, for 24/32 bits colours.
struct BmpLayout {
  int width = 0, height = 0, bpp = 24;
  bool coreHeader = false;   // 12-byte header with 3-byte palette entries
  bool topDown = false;
  std::vector<Rgb> palette;  // for 1, 4, 8 bits
  std::vector<int> indices;  // for 1, 4, 8 bits, top row first
  std::vector<Rgb> colours;  // for 24, 32 bits, top row first
};

// Lays out the 14-byte file header, the info header, the palette and then the pixel rows, each row
// padded to a multiple of four bytes. For width 3 at 24 bits a row is 72 bits, (72 + 31) / 32 = 3
// words, which is 12 bytes with 3 of padding; for width 10 at 1 bit it is 4 bytes.
Bytes buildBmp(const BmpLayout& s) {
  const size_t header = s.coreHeader ? 12 : 40;
  const size_t entry = s.coreHeader ? 3 : 4;
  const size_t stride = ((size_t(s.width) * s.bpp + 31) / 32) * 4;
  const size_t paletteBytes = s.palette.size() * entry;
  const size_t off = 14 + header + paletteBytes;
  // The zero fill matters: 1- and 4-bit indices are ORed into their bytes, and padding, the
  // compression field and the fourth palette and pixel bytes stay 0.
  Bytes b(off + stride * s.height, 0);
  b[0] = 'B';
  b[1] = 'M';
  // The file size goes at 2, the pixel offset at 10 and the header size at 14; the damage cases
  // below overwrite these same offsets.
  put32(b, 2, uint32_t(b.size()));
  put32(b, 10, uint32_t(off));
  put32(b, 14, uint32_t(header));
  if (s.coreHeader) {
    // The 12-byte header holds 16-bit width, height, planes and bits per pixel, and is never built
    // top-down here.
    put16(b, 18, s.width);
    put16(b, 20, s.height);
    put16(b, 22, 1);
    put16(b, 24, s.bpp);
  } else {
    put32(b, 18, uint32_t(s.width));
    // A top-down file stores its height negated, in two's complement.
    put32(b, 22, uint32_t(s.topDown ? -s.height : s.height));
    put16(b, 26, 1);
    put16(b, 28, s.bpp);
    // The colours-used count at 46 equals the number of palette entries written.
    put32(b, 46, uint32_t(s.palette.size()));
  }
  for (size_t i = 0; i < s.palette.size(); ++i) {
    uint8_t* p = &b[14 + header + i * entry];
    // Palette entries are stored blue, green, red.
    p[0] = s.palette[i].b;
    p[1] = s.palette[i].g;
    p[2] = s.palette[i].r;
  }
  for (int y = 0; y < s.height; ++y) {
    // File rows are bottom first unless top-down.
    const int fileRow = s.topDown ? y : s.height - 1 - y;
    uint8_t* row = &b[off + size_t(fileRow) * stride];
    for (int x = 0; x < s.width; ++x) {
      const size_t i = size_t(y) * s.width + x;
      if (s.bpp >= 24) {
        // n is 3 or 4; at 32 bits the fourth byte of each pixel stays 0.
        const size_t n = s.bpp / 8;
        row[x * n] = s.colours[i].b;
        row[x * n + 1] = s.colours[i].g;
        row[x * n + 2] = s.colours[i].r;
      } else if (s.bpp == 8) {
        row[x] = uint8_t(s.indices[i]);
      } else if (s.bpp == 4) {
        // At 4 bits even x fills the high nibble and odd x the low one: x 0 and x 1 share byte 0,
        // shifted by 4 and by 0.
        row[x / 2] |= uint8_t(s.indices[i] << ((x & 1) ? 0 : 4));
      } else {
        // At 1 bit the leftmost pixel is the top bit: x 9 lands in byte 1 at bit 6.
        row[x / 8] |= uint8_t(s.indices[i] << (7 - (x & 7)));
      }
    }
  }
  return b;
}

// Pixel of the decoded image at picture position (x, y), y from the top.
Rgb pixelAt(const RgbImage& img, int x, int y) {
  // The decoded image keeps its rows bottom first, with 3 bytes per pixel in red, green, blue
  // order, so picture row 0 of a 2-row image is stored row 1.
  const size_t i = (size_t(img.height - 1 - y) * img.width + x) * 3;
  return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2]};
}

struct DepthCase {
  const char* name;
  BmpLayout layout;
};

// Builds a full palette of 2^bpp entries. The indices shift from row to row through i / width, so
// a swapped row or column changes the pixels; the values wrap in uint8_t.
BmpLayout paletted(int bpp, int width, int height, bool core) {
  BmpLayout s;
  s.width = width;
  s.height = height;
  s.bpp = bpp;
  s.coreHeader = core;
  const int colours = 1 << bpp;
  for (int i = 0; i < colours; ++i) s.palette.push_back({uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3 + 1)});
  for (int i = 0; i < width * height; ++i) s.indices.push_back((i * 5 + i / width) % colours);
  return s;
}

// Gives each pixel its own colour, wrapping in uint8_t, for 24- or 32-bit files that are bottom-up
// unless topDown is set.
BmpLayout direct(int bpp, int width, int height, bool topDown) {
  BmpLayout s;
  s.width = width;
  s.height = height;
  s.bpp = bpp;
  s.topDown = topDown;
  for (int i = 0; i < width * height; ++i) s.colours.push_back({uint8_t(i * 11), uint8_t(i * 3 + 100), uint8_t(200 - i)});
  return s;
}

class BitmapDepths : public ::testing::TestWithParam<DepthCase> {};

TEST_P(BitmapDepths, DecodesEveryPixelBottomRowFirst) {
  const BmpLayout& s = GetParam().layout;
  const Bytes file = buildBmp(s);
  RgbImage img;
  ASSERT_EQ(render::decodeBitmap(file, img), BitmapError::None);
  ASSERT_EQ(img.width, s.width);
  ASSERT_EQ(img.height, s.height);
  ASSERT_EQ(img.pixels.size(), size_t(s.width) * s.height * 3);  // rows packed without padding
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const size_t i = size_t(y) * s.width + x;
      const Rgb want = s.bpp >= 24 ? s.colours[i] : s.palette[size_t(s.indices[i])];
      ASSERT_EQ(pixelAt(img, x, y), want) << "x " << x << " y " << y;
    }
  }
}

// The core-header cases cover palette depths only, and the top-down case covers 24 bits only.
INSTANTIATE_TEST_SUITE_P(
    Depths, BitmapDepths,
    ::testing::Values(DepthCase{"bits1_width10", paletted(1, 10, 3, false)},
                      DepthCase{"bits4_width5", paletted(4, 5, 4, false)},
                      DepthCase{"bits8_width3", paletted(8, 3, 2, false)},
                      DepthCase{"bits8_core_header", paletted(8, 5, 3, true)},
                      DepthCase{"bits4_core_header", paletted(4, 7, 2, true)},
                      DepthCase{"bits24_width3", direct(24, 3, 2, false)},
                      DepthCase{"bits24_width5_top_down", direct(24, 5, 3, true)},
                      DepthCase{"bits32_width2", direct(32, 2, 2, false)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Bitmap, FirstBytesOfA24BitFileAreTheBottomRowInRgbOrder) {
  BmpLayout s = direct(24, 3, 2, false);
  // With the top row 1 to 9 and the bottom row 10 to 18, the output must start with the bottom
  // row, colours in red, green, blue order.
  s.colours = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {16, 17, 18}};
  RgbImage img;
  ASSERT_EQ(render::decodeBitmap(buildBmp(s), img), BitmapError::None);
  const Bytes want = {10, 11, 12, 13, 14, 15, 16, 17, 18, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(img.pixels, want);
}

TEST(Bitmap, PaletteIndexBeyondTheUsedColoursIsBlack) {
  BmpLayout s = paletted(8, 2, 1, false);
  // Cutting the palette to two entries also writes a colours-used count of 2, so index 200 lies
  // beyond the palette and must come out black.
  s.palette.resize(2);
  s.indices = {1, 200};
  RgbImage img;
  ASSERT_EQ(render::decodeBitmap(buildBmp(s), img), BitmapError::None);
  EXPECT_EQ(pixelAt(img, 0, 0), s.palette[1]);
  EXPECT_EQ(pixelAt(img, 1, 0), (Rgb{0, 0, 0}));
}

struct DamageCase {
  const char* name;
  void (*damage)(Bytes&);
  BitmapError expected;
};

class BitmapDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(BitmapDamage, IsRefusedWithItsMessage) {
  Bytes file = buildBmp(direct(24, 3, 2, false));
  GetParam().damage(file);
  RgbImage img;
  // 77 is a sentinel: a refused file must leave the output as it was.
  img.width = 77;
  EXPECT_EQ(render::decodeBitmap(file, img), GetParam().expected);
  EXPECT_EQ(img.width, 77);  // the output is untouched on failure
}

// The offsets are those buildBmp writes for a 40-byte header: 10 pixel offset, 14 header size, 18
// width, 22 height, 28 bits per pixel, 30 compression, 46 colours used. Bad header fields give
// Format, oversized dimensions give Memory, and data shorter than the header claims gives
// Conversion. In palette_past_end a count of 0 means 2^8 = 256 entries under the format's rule,
// which is 1024 bytes, more than the 24 pixel bytes after the header.
INSTANTIATE_TEST_SUITE_P(
    Damaged, BitmapDamage,
    ::testing::Values(
        DamageCase{"not_bm", [](Bytes& b) { b[0] = 'X'; }, BitmapError::Format},
        DamageCase{"empty", [](Bytes& b) { b.clear(); }, BitmapError::Format},
        DamageCase{"header_cut", [](Bytes& b) { b.resize(30); }, BitmapError::Format},
        DamageCase{"header_size_20", [](Bytes& b) { put32(b, 14, 20); }, BitmapError::Format},
        DamageCase{"bits16", [](Bytes& b) { put16(b, 28, 16); }, BitmapError::Format},
        DamageCase{"bits0", [](Bytes& b) { put16(b, 28, 0); }, BitmapError::Format},
        DamageCase{"compressed", [](Bytes& b) { put32(b, 30, 1); }, BitmapError::Format},
        DamageCase{"width0", [](Bytes& b) { put32(b, 18, 0); }, BitmapError::Format},
        DamageCase{"width_negative", [](Bytes& b) { put32(b, 18, uint32_t(-3)); }, BitmapError::Format},
        DamageCase{"height0", [](Bytes& b) { put32(b, 22, 0); }, BitmapError::Format},
        DamageCase{"huge", [](Bytes& b) { put32(b, 18, 100000); put32(b, 22, 100000); }, BitmapError::Memory},
        DamageCase{"height_min_int", [](Bytes& b) { put32(b, 22, 0x80000000u); }, BitmapError::Memory},
        DamageCase{"pixels_cut", [](Bytes& b) { b.pop_back(); }, BitmapError::Conversion},
        DamageCase{"taller_than_data", [](Bytes& b) { put32(b, 22, 3); }, BitmapError::Conversion},
        DamageCase{"offset_past_end", [](Bytes& b) { put32(b, 10, 0xFFFFFFF0u); }, BitmapError::Conversion},
        DamageCase{"palette_past_end", [](Bytes& b) { put16(b, 28, 8); put32(b, 46, 0); }, BitmapError::Conversion}),
    [](const auto& info) { return std::string(info.param.name); });

// Every proper prefix of each layout must be refused, from the empty file up to one byte short.
TEST(Bitmap, EveryCutOfEveryDepthIsRefusedOrDecodedWithinTheBytes) {
  const std::vector<BmpLayout> layouts = {paletted(1, 9, 3, false), paletted(4, 5, 2, true),
                                      paletted(8, 3, 3, false), direct(24, 5, 2, true),
                                      direct(32, 2, 2, false)};
  for (const BmpLayout& s : layouts) {
    const Bytes full = buildBmp(s);
    for (size_t n = 0; n < full.size(); ++n) {
      // A copy of exactly n bytes, so a read past them is a fault the sanitizers see.
      const Bytes cut(full.begin(), full.begin() + long(n));
      RgbImage img;
      EXPECT_NE(render::decodeBitmap(cut, img), BitmapError::None) << "bpp " << s.bpp << " n " << n;
    }
  }
  // Random bytes after a plausible header decode or fail, never crash.
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    Bytes b = buildBmp(paletted(8, 4, 4, false));
    // The four random bytes land at offsets 14 to 73, in the info header and the first palette
    // entries; the fixed seed 7 repeats the same 2000 rounds on each run.
    for (int k = 0; k < 4; ++k) b[14 + rng() % 60] = uint8_t(rng());
    RgbImage img;
    if (render::decodeBitmap(b, img) == BitmapError::None) {
      // Whatever a damaged header makes the decoder accept, the pixel buffer must match the size
      // it reports.
      EXPECT_EQ(img.pixels.size(), size_t(img.width) * size_t(img.height) * 3);
    }
  }
}

TEST(Bitmap, MessagesNameTheFailure) {
  // Only the open failure names the path and ends with a newline.
  EXPECT_EQ(render::bitmapErrorText(BitmapError::Open, "grafika/box.bmp"),
            "Failed to open DIB file grafika/box.bmp.\n");
  EXPECT_EQ(render::bitmapErrorText(BitmapError::Format, "x"), "Unknown DIB file format.");
  EXPECT_EQ(render::bitmapErrorText(BitmapError::Memory, "x"), "Out of memory.");
  EXPECT_EQ(render::bitmapErrorText(BitmapError::Conversion, "x"), "Image file conversion error.");
}

TEST(Bitmap, LoadsFromAFileAndReportsAMissingOne) {
  // With message boxes off, the missing-file text is expected on stderr, which is captured below.
  platform::setMessageBoxesShown(false);
  // The process id keeps concurrent runs from sharing a directory.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("korvana_bitmap_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const Bytes file = buildBmp(direct(24, 3, 2, false));
  std::ofstream(dir / "a.bmp", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  const auto img = render::loadBitmapRgb(dir / "a.bmp");
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ(img->width, 3);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(render::loadBitmapRgb(dir / "missing.bmp").has_value());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Failed to open DIB file " + (dir / "missing.bmp").generic_string() + "."),
            std::string::npos) << err;
  std::filesystem::remove_all(dir);
}

TEST(TextureConversion, GreyIsTheIntegerAverageAndFontAlphaToo) {
  RgbImage img;
  img.width = 2;
  img.height = 1;
  img.pixels = {10, 20, 31, 255, 255, 254};
  // The alpha appended to each pixel is the integer average of its three channels: (10 + 20 + 31)
  // / 3 = 20 and (255 + 255 + 254) / 3 = 254. toGrey writes that same average into all three
  // channels.
  const Bytes rgba = render::toFontRgba(img);
  EXPECT_EQ(rgba, (Bytes{10, 20, 31, 20, 255, 255, 254, 254}));
  render::toGrey(img);
  EXPECT_EQ(img.pixels, (Bytes{20, 20, 20, 254, 254, 254}));
}

TEST(TextureTables, SlotsNameTheirFiles) {
  // Each table maps a texture slot to a file name.
  EXPECT_STREQ(render::kCarFiles[2], "grafika/Auto_001.bmp");
  EXPECT_STREQ(render::kConvictFiles[0], "grafika/vezen2.bmp");
  EXPECT_STREQ(render::kInterfaceFiles[render::kLogoTexture], "grafika/logo.bmp");
  EXPECT_STREQ(render::kInterfaceFiles[render::kHudTexture], "grafika/interface.dat");
}

}  // namespace

/*
 * Writes and reads 8-bit RGB PNG files through zlib. encodePng filters each row with the cheapest
 * of the five PNG predictors, deflates the filtered rows and wraps them in IHDR, IDAT and IEND
 * chunks. decodePng walks the chunks, joins the IDAT data, inflates it and undoes the filters row
 * by row. Both sides use predict and treat the row above the first as zeros, so a row filtered by
 * one is restored exactly by the other.
 */
#include "png_rgb.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace scene_test {

namespace {

// Every PNG file starts with these eight bytes, and decodePng rejects a file that does not.
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG stores lengths and sizes with the most significant byte first.
void putBE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

uint32_t readBE32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Returns whichever of a, b and c is nearest to a + b - c, with ties going to a and then to b: for
// a = 10, b = 20, c = 15, p is 15 and c wins at distance 0.
uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  return uint8_t(pb <= pc ? b : c);
}

// The predictor of filter type `type` for byte i of a row, from the bytes left of it (a),
// above it (b) and above-left (c).
uint8_t predict(int type, int a, int b, int c) {
  // Types 0 to 4 are None, Sub, Up, Average and Paeth. Average rounds down, and any other type
  // predicts 0.
  switch (type) {
    case 1: return uint8_t(a);
    case 2: return uint8_t(b);
    case 3: return uint8_t((a + b) / 2);
    case 4: return paeth(a, b, c);
    default: return 0;
  }
}

}  // namespace

std::vector<uint8_t> encodePng(const RgbPicture& picture) {
  const std::size_t stride = std::size_t(picture.width) * 3;
  std::vector<uint8_t> raw;
  raw.reserve((stride + 1) * std::size_t(picture.height));
  std::vector<uint8_t> best, trial(stride);
  const std::vector<uint8_t> zeros(stride, 0);
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* row = picture.rgb.data() + std::size_t(y) * stride;
    // The first row is filtered against zeros, which matches decodePng's null up.
    const uint8_t* up = y > 0 ? row - stride : zeros.data();
    long bestCost = -1;
    int bestType = 0;
    for (int type = 0; type <= 4; ++type) {
      long cost = 0;
      for (std::size_t i = 0; i < stride; ++i) {
        // Three bytes back is the same channel of the pixel to the left. The first pixel has none
        // and uses 0.
        const int a = i >= 3 ? row[i - 3] : 0, c = i >= 3 ? up[i - 3] : 0;
        trial[i] = uint8_t(row[i] - predict(type, a, up[i], c));
        // Residues count by their signed size, so 250 (read as -6) costs 6 while 100 costs 100.
        cost += std::abs(int(int8_t(trial[i])));
      }
      // Because the test is strict, a tie keeps the lowest filter type.
      if (bestCost < 0 || cost < bestCost) bestCost = cost, bestType = type, best = trial;
    }
    raw.push_back(uint8_t(bestType));
    raw.insert(raw.end(), best.begin(), best.end());
  }
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> deflated(size);
  compress2(deflated.data(), &size, raw.data(), uLong(raw.size()), 9);
  deflated.resize(size);

  std::vector<uint8_t> out(std::begin(kSignature), std::end(kSignature));
  // A chunk is its length, its four-letter type, its data and a CRC over the type and data only,
  // which is why start is taken after the length.
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    putBE32(out, uint32_t(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBE32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
  };
  std::vector<uint8_t> header;
  putBE32(header, uint32_t(picture.width));
  putBE32(header, uint32_t(picture.height));
  // Bit depth 8, colour type 2 (RGB), then the compression, filter and interlace methods, all 0.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  chunk("IHDR", header);
  chunk("IDAT", deflated);
  chunk("IEND", {});
  return out;
}

std::optional<RgbPicture> decodePng(const std::vector<uint8_t>& file) {
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return std::nullopt;
  RgbPicture picture;
  std::vector<uint8_t> deflated;
  bool header = false;
  // A chunk needs at least 12 bytes for its length, type and CRC. Chunks of other types are
  // skipped.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = readBE32(&file[at]);
    // The length is compared against the bytes left, so the check cannot overflow, and a chunk
    // reaching past the end rejects the file.
    if (length > file.size() - at - 12) return std::nullopt;
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    const uint8_t* data = &file[at + 8];
    if (type == "IHDR") {
      if (length != 13) return std::nullopt;
      // The cap of 8192 keeps the raw buffer below at most (8192 x 3 + 1) x 8192 bytes, about 201
      // MB.
      const uint32_t w = readBE32(data), h = readBE32(data + 4);
      // 8 bits per channel, RGB, deflate, adaptive filters, no interlace.
      if (w == 0 || h == 0 || w > 8192 || h > 8192 || data[8] != 8 || data[9] != 2 || data[10] != 0 ||
          data[11] != 0 || data[12] != 0)
        return std::nullopt;
      picture.width = int(w), picture.height = int(h);
      header = true;
    } else if (type == "IDAT") {
      // The data may be split over several IDAT chunks, which are joined in order.
      deflated.insert(deflated.end(), data, data + length);
    } else if (type == "IEND") {
      break;
    }
    at += 12 + std::size_t(length);
  }
  if (!header) return std::nullopt;
  const std::size_t stride = std::size_t(picture.width) * 3;
  std::vector<uint8_t> raw((stride + 1) * std::size_t(picture.height));
  uLongf size = uLongf(raw.size());
  // Each row is one filter byte plus stride bytes, so inflated data of any other length is
  // refused.
  if (uncompress(raw.data(), &size, deflated.data(), uLong(deflated.size())) != Z_OK || size != raw.size())
    return std::nullopt;
  picture.rgb.resize(stride * std::size_t(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t type = raw[std::size_t(y) * (stride + 1)];
    if (type > 4) return std::nullopt;
    const uint8_t* in = &raw[std::size_t(y) * (stride + 1) + 1];
    uint8_t* row = picture.rgb.data() + std::size_t(y) * stride;
    // Filters are undone in place, so the left and upper bytes read here are already restored
    // output, as the predictors require.
    const uint8_t* up = y > 0 ? row - stride : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= 3 ? row[i - 3] : 0;
      const int b = up ? up[i] : 0;
      const int c = up && i >= 3 ? up[i - 3] : 0;
      row[i] = uint8_t(in[i] + predict(type, a, b, c));
    }
  }
  return picture;
}

}  // namespace scene_test

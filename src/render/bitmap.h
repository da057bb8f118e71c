#pragma once
// Windows bitmap files as 24-bit RGB pictures.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace render {

// Width x height pixels of red, green, blue; rows tightly packed, bottom row first.
struct RgbImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

enum class BitmapError { None, Open, Format, Memory, Conversion };

// Largest picture accepted (pixels); a bigger header is refused as "Out of memory.".
inline constexpr int64_t kMaxBitmapPixels = int64_t{1} << 26;

// Decodes a bitmap held in memory: 1, 4, 8, 24 and 32 bits, uncompressed, with the
// 12-byte or the 40-byte (and longer) header. Never reads outside bytes.
BitmapError decodeBitmap(std::span<const uint8_t> bytes, RgbImage& out);

// The message the user sees for an error ("Failed to open DIB file <path>.\n", ...).
std::string bitmapErrorText(BitmapError error, const std::string& path);

// Reads and decodes a file; on failure shows the message in a box titled "Error"
// (with quiet set it only goes to standard error).
std::optional<RgbImage> loadBitmapRgb(const std::filesystem::path& path, bool quiet = false);

}  // namespace render

/*
 * Loads a bitmap file whole into memory, hands the bytes to decodeBitmap and turns any failure
 * into the user's message, shown in a box or, when quiet, printed on standard error.
 */
#include "render/bitmap.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace render {
namespace {

// Files bigger than this are not pictures the game ships.
constexpr std::uintmax_t kMaxFileBytes = 256u << 20;

}  // namespace

std::string bitmapErrorText(BitmapError error, const std::string& path) {
  switch (error) {
    case BitmapError::Open: return "Failed to open DIB file " + path + ".\n";
    case BitmapError::Format: return "Unknown DIB file format.";
    case BitmapError::Memory: return "Out of memory.";
    case BitmapError::Conversion: return "Image file conversion error.";
    case BitmapError::None: break;
  }
  return {};
}

std::optional<RgbImage> loadBitmapRgb(const std::filesystem::path& path, bool quiet) {
  BitmapError error = BitmapError::Open;
  RgbImage img;
  std::error_code ec;
  // Open stays the error when the size cannot be read or the stream will not open.
  const auto size = std::filesystem::file_size(path, ec);
  std::ifstream in(path, std::ios::binary);
  if (!ec && in) {
    if (size > kMaxFileBytes) {
      error = BitmapError::Memory;
    } else {
      std::vector<uint8_t> bytes(static_cast<size_t>(size));
      in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
      // Fewer bytes read than the size reported gives Conversion instead of decoding a partial
      // buffer.
      error = in.gcount() == std::streamsize(size) ? decodeBitmap(bytes, img)
                                                   : BitmapError::Conversion;
    }
  }
  if (error != BitmapError::None) {
    const std::string text = bitmapErrorText(error, path.generic_string());
    // With quiet off, messageBox prints the text on standard error itself, so the text reaches
    // stderr either way.
    if (quiet) std::fprintf(stderr, "Error: %s\n", text.c_str());
    else platform::messageBox(text.c_str(), "Error");
    return std::nullopt;
  }
  return img;
}

}  // namespace render

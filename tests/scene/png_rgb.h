#pragma once
// 8-bit RGB pictures as PNG files, for the stored reference frames of the scene tests.
#include <cstdint>
#include <optional>
#include <vector>

namespace scene_test {

struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows top first, 3 bytes per pixel
};

// Each row gets the PNG filter that leaves the smallest sum of its bytes, and the whole
// is deflated at level 9.
std::vector<uint8_t> encodePng(const RgbPicture& picture);

// Reads an 8-bit RGB, non-interlaced PNG (what encodePng writes); nothing for any other
// kind of file or a damaged one.
std::optional<RgbPicture> decodePng(const std::vector<uint8_t>& file);

}  // namespace scene_test

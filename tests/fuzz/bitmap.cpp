// Bitmap files (grafika/*.bmp) as the game decodes them into textures.
#include "fuzz_support.h"
#include "render/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  render::RgbImage image;
  if (render::decodeBitmap({data, size}, image) != render::BitmapError::None) return 0;
  FUZZ_REQUIRE(image.width > 0 && image.height > 0);
  FUZZ_REQUIRE(int64_t(image.width) * image.height <= render::kMaxBitmapPixels);
  FUZZ_REQUIRE(image.pixels.size() == size_t(image.width) * size_t(image.height) * 3);
  return 0;
}

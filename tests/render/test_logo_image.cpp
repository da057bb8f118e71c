// The logo copied from its off-screen image is the picture the textured square draws,
// pixel for pixel, in the 1024 x 768 window; elsewhere the square is drawn.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/platform.h"
#include "render/bitmap.h"
#include "render/logo_image.h"
#include "render/screens.h"
#include "render/textures.h"

namespace {

// A 24-bit bitmap file of the picture (rows bottom first, as RgbImage keeps them).
void writeBitmap(const std::filesystem::path& path, const render::RgbImage& image) {
  const int rowBytes = (image.width * 3 + 3) & ~3;
  std::vector<uint8_t> file(54 + size_t(rowBytes) * image.height);
  auto put32 = [&file](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, uint32_t(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(image.width));
  put32(22, uint32_t(image.height));
  file[26] = 1;
  file[28] = 24;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.pixels[size_t(y * image.width + x) * 3];
      uint8_t* q = &file[54 + size_t(y) * rowBytes + size_t(x) * 3];
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
    }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
}

std::vector<uint8_t> backBuffer() {
  std::vector<uint8_t> pixels(size_t(1024) * 768 * 4);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, 1024, 768, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

TEST(LogoImage, CopiedLogoIsTheDrawnLogoAndOtherSizesDrawIt) {
  platform::setMessageBoxesShown(false);
  platform::Window window;
  ASSERT_TRUE(window.create("logo test", 1024, 768, false));
  ASSERT_TRUE(window.createGlContext());
  glViewport(0, 0, 1024, 768);
  glEnable(GL_TEXTURE_2D);
  // Detail in every row and column, different in each corner, so a flip or shift shows.
  render::RgbImage logo{512, 512, std::vector<uint8_t>(512 * 512 * 3)};
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      uint8_t* p = &logo.pixels[size_t(y * 512 + x) * 3];
      p[0] = uint8_t(x ^ (y * 3));
      p[1] = uint8_t(y / 2);
      p[2] = uint8_t((x / 16 + y / 32) % 2 ? 230 : x / 4);
    }
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "korvana_logo_test.bmp";
  writeBitmap(file, logo);
  render::TextureTables textures;
  ASSERT_TRUE(render::loadMipmappedTexture(textures.interfaceTextures.data(), file.c_str(), render::kLogoTexture,
                                           false, true));
  std::filesystem::remove(file);

  // The textured square as drawLogoPicture draws it (swapped, then read from the back
  // buffer, which this driver keeps), against the copy.
  render::drawLogoPicture(textures, window);
  const std::vector<uint8_t> drawn = backBuffer();
  // Where the picture's lower left corner lands: the logo's first pixel, not black.
  const uint8_t* corner = &drawn[(size_t(128) * 1024 + 256) * 4];
  ASSERT_EQ(corner[0], logo.pixels[0]);
  ASSERT_EQ(corner[1], logo.pixels[1]);
  ASSERT_EQ(corner[2], logo.pixels[2]);
  render::LogoImage image;
  ASSERT_TRUE(image.make(logo, 1024, 768));
  ASSERT_TRUE(image.draw());
  const std::vector<uint8_t> copied = backBuffer();
  size_t differ = 0;
  for (size_t i = 0; i < drawn.size(); ++i) differ += drawn[i] != copied[i];
  EXPECT_EQ(differ, 0u) << "bytes of the copied logo that differ from the drawn one";
  // A viewport of another size: drawn with the texture, not copied.
  glViewport(0, 0, 800, 600);
  EXPECT_FALSE(image.draw());
  glViewport(0, 0, 1024, 768);
  // Another window size or picture size makes no image.
  EXPECT_FALSE(image.make(logo, 800, 600));
  EXPECT_FALSE(image.made());
  render::RgbImage small{4, 4, std::vector<uint8_t>(4 * 4 * 3)};
  EXPECT_FALSE(image.make(small, 1024, 768));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  render::releaseTexture(textures.interfaceTextures[render::kLogoTexture]);
  window.destroy();
}

}  // namespace

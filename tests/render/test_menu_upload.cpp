// The menu backdrop is stored at the power-of-two height its mipmapped upload would
// scale it to, so the game skips that rescale: uploaded as stored, the texture must be
// the very one the upload makes of the picture as drawn.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "image.h"
#include "platform/platform.h"
#include "render/textures.h"

namespace {

namespace fs = std::filesystem;
using content::encodeBmp24;
using content::Image;
using content::Rgb;
using content::stretchedRows;

// A 1024 x 768 picture with what a box filter can get wrong: gradients, one-row lines,
// hard edges and noise.
Image drawnPicture() {
  Image img(1024, 768);
  uint32_t seed = 12345;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const float noise = float(seed >> 24) / 255.0f;
      Rgb c{float(y) / 767.0f, float(x) / 1023.0f, noise};
      if (y % 7 == 0) c = {1.0f, 1.0f, 1.0f};
      if ((x / 64 + y / 48) % 2 == 0) c.g = 0.0f;
      img.set(x, y, c);
    }
  return img;
}

struct Level0 {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

Level0 uploaded(const Image& picture, const fs::path& file) {
  const std::vector<uint8_t> bmp = encodeBmp24(picture);
  std::FILE* f = std::fopen(file.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  if (f) {
    std::fwrite(bmp.data(), 1, bmp.size(), f);
    std::fclose(f);
  }
  GLuint table[1] = {0};
  Level0 level;
  if (!render::loadMipmappedTexture(table, file.c_str(), 0, false)) return level;
  glBindTexture(GL_TEXTURE_2D, table[0]);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &level.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &level.height);
  level.rgb.resize(size_t(level.width) * level.height * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, level.rgb.data());
  glDeleteTextures(1, table);
  return level;
}

TEST(MenuUpload, StoredStretchedItUploadsAsTheTextureOfTheDrawnPicture) {
  platform::setMessageBoxesShown(false);
  platform::Window window;
  ASSERT_TRUE(window.create("menu upload test", 320, 240, false));
  ASSERT_TRUE(window.createGlContext());
  const fs::path dir = fs::temp_directory_path() / ("korvana_menu_upload_" + std::to_string(::getpid()));
  fs::create_directories(dir);

  const Image drawn = drawnPicture();
  const Level0 scaled = uploaded(drawn, dir / "drawn.bmp");
  const Level0 stored = uploaded(stretchedRows(drawn, 1024), dir / "stored.bmp");
  fs::remove_all(dir);

  ASSERT_EQ(scaled.width, 1024);
  ASSERT_EQ(scaled.height, 1024) << "the upload no longer scales 768 rows to 1024";
  ASSERT_EQ(stored.width, 1024);
  ASSERT_EQ(stored.height, 1024);
  int worst = 0;
  size_t off = 0;
  for (size_t i = 0; i < scaled.rgb.size(); ++i) {
    const int d = std::abs(int(scaled.rgb[i]) - int(stored.rgb[i]));
    worst = std::max(worst, d);
    if (d > 1) ++off;
  }
  EXPECT_EQ(worst, 0) << off << " channel values differ by more than one step";
}

}  // namespace

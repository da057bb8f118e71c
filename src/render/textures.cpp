/*
 * Loads bitmaps, raw RGBA files and font sheets into OpenGL textures held in caller-owned name
 * tables, converting pixels on the way. Mipmapped uploads may raise anisotropic filtering and
 * record the texture in one shared list. setMotionFiltering switches the listed textures between
 * full and no anisotropy, and dropAnisotropy removes a texture from the list. Textures uploaded
 * while motion filtering is lowered start at 1. The raw reader never returns an empty picture:
 * anything short becomes one transparent pixel.
 */
#include "render/textures.h"

#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace render {

#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
// These are the extension's enum values, for headers that lack them.
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif

// The order matches InterfaceSlot: the file at index k fills slot k.
const char* const kInterfaceFiles[7] = {
    "grafika/cursor.bmp", "grafika/cursorm.bmp", "grafika/box.bmp",  "grafika/map.bmp",
    "grafika/interface.dat", "grafika/menu.bmp", "grafika/logo.bmp",
};
const char* const kConvictFiles[5] = {
    "grafika/vezen2.bmp", "grafika/vezen5.bmp", "grafika/vezen1.bmp",
    "grafika/vezen3.bmp", "grafika/vezen4.bmp",
};
const char* const kCarFiles[5] = {
    "grafika/Auto_002.bmp", "grafika/Auto_005.bmp", "grafika/Auto_001.bmp",
    "grafika/Auto_003.bmp", "grafika/Auto_004.bmp",
};

namespace {

// The textures uploaded with anisotropic filtering, and the level they were given.
struct AnisotropicTextures {
  // names lists every texture given full anisotropy, level is the card's maximum as last queried,
  // and lowered says whether setMotionFiltering currently holds them at 1.
  std::vector<GLuint> names;
  GLfloat level = 1.0f;
  bool lowered = false;
};
AnisotropicTextures& anisotropicTextures() {
  static AnisotropicTextures textures;
  return textures;
}

bool hasExtension(const char* name) {
  const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!all) return false;
  const size_t n = std::strlen(name);
  // strstr alone would match a name inside a longer one. A hit counts only when bounded by spaces
  // or the string's ends; otherwise the search resumes n characters later.
  for (const char* p = all; (p = std::strstr(p, name)) != nullptr; p += n) {
    if ((p == all || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  }
  return false;
}

void uploadMipmapped(GLuint* table, int slot, const RgbImage& image, bool anisotropic) {
  glGenTextures(1, &table[slot]);
  // RGB rows need not be a multiple of 4 bytes long (a 5-pixel row is 15 bytes), so unpacking uses
  // byte alignment.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, table[slot]);
  gluBuild2DMipmaps(GL_TEXTURE_2D, 3, image.width, image.height, GL_RGB, GL_UNSIGNED_BYTE,
                    image.pixels.data());
  if (anisotropic) {
    // Default filters stay; only the anisotropy goes up to what the card allows.
    if (hasExtension("GL_EXT_texture_filter_anisotropic")) {
      GLfloat maximum = 1.0f;
      glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
      glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, maximum);
      AnisotropicTextures& all = anisotropicTextures();
      all.names.push_back(table[slot]);
      all.level = maximum;
      // A texture loaded while the camera moves starts at 1 like the others, and
      // setMotionFiltering raises it with them.
      if (all.lowered) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
    }
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
}

}  // namespace

void setMotionFiltering(bool moving) {
  AnisotropicTextures& all = anisotropicTextures();
  // When nothing changes, or no anisotropic texture exists, GL is left untouched.
  if (moving == all.lowered || all.names.empty()) return;
  all.lowered = moving;
  // The bound texture is saved and restored so the caller's binding survives the loop.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  for (GLuint name : all.names) {
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, moving ? 1.0f : all.level);
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
}

void dropAnisotropy(GLuint texture) {
  AnisotropicTextures& all = anisotropicTextures();
  const auto it = std::find(all.names.begin(), all.names.end(), texture);
  // Texture 0, or one never registered, is ignored. Once removed from the list, a texture is no
  // longer raised when motion ends.
  if (texture == 0 || it == all.names.end()) return;
  all.names.erase(it);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
}

namespace {

// Bytes from the read position to the end of the file, or -1.
int64_t bytesLeft(std::FILE* f) {
  const long here = std::ftell(f);
  // A failed tell or seek gives -1, which fails any size check against a positive pixel count.
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(f);
  if (end < 0 || std::fseek(f, here, SEEK_SET) != 0) return -1;
  return int64_t(end) - here;
}

}  // namespace

void toGrey(RgbImage& image) {
  for (size_t i = 0; i + 2 < image.pixels.size(); i += 3) {
    // The integer average truncates: (10, 20, 31) gives 61 / 3 = 20. The loop bound skips a
    // trailing partial pixel.
    const uint8_t avg = uint8_t((image.pixels[i] + image.pixels[i + 1] + image.pixels[i + 2]) / 3);
    image.pixels[i] = image.pixels[i + 1] = image.pixels[i + 2] = avg;
  }
}

std::vector<uint8_t> toFontRgba(const RgbImage& image) {
  const size_t count = image.pixels.size() / 3;
  std::vector<uint8_t> rgba(count * 4);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* s = &image.pixels[i * 3];
    uint8_t* d = &rgba[i * 4];
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    // Black pixels become fully transparent and white ones opaque, so each glyph's brightness sets
    // its coverage.
    d[3] = uint8_t((s[0] + s[1] + s[2]) / 3);
  }
  return rgba;
}

bool loadMipmappedTexture(GLuint* table, const char* path, int slot, bool anisotropic, bool quiet) {
  // A null path is not an error and leaves the slot untouched.
  if (!path) return true;
  auto image = loadBitmapRgb(path, quiet);
  if (!image) return false;
  uploadMipmapped(table, slot, *image, anisotropic);
  return true;
}

void releaseTexture(GLuint& texture) {
  if (texture != 0) glDeleteTextures(1, &texture);
  texture = 0;
}

bool loadGreyTexture(GLuint* table, const char* path, int slot) {
  if (!path) return true;
  auto image = loadBitmapRgb(path);
  if (!image) return false;
  toGrey(*image);
  uploadMipmapped(table, slot, *image, true);
  return true;
}

RgbaPicture readRawRgba(const char* path, bool* complete) {
  RgbaPicture picture{1, 1, {}};
  bool whole = false;
  if (std::FILE* f = path ? std::fopen(path, "rb") : nullptr) {
    int32_t w = 0, h = 0;
    // The header is read in host byte order. A size is accepted only if each side is 1 to 4096 and
    // the rest of the file holds all w x h x 4 bytes; for example, 2 x 3 needs 24 bytes.
    if (std::fread(&w, 4, 1, f) == 1 && std::fread(&h, 4, 1, f) == 1 && w > 0 && h > 0 &&
        w <= 4096 && h <= 4096 && bytesLeft(f) >= int64_t(w) * h * 4) {
      // Only a file that holds every pixel gets a buffer: its header alone never does.
      picture.pixels.resize(size_t(w) * size_t(h) * 4);
      whole = std::fread(picture.pixels.data(), 1, picture.pixels.size(), f) == picture.pixels.size();
      // Width and height change only after a complete read, so they always match the pixels.
      if (whole) picture.width = w, picture.height = h;
    }
    std::fclose(f);
  }
  // A missing or short picture leaves one transparent pixel.
  if (!whole) picture.pixels.assign(4, 0);
  if (complete != nullptr) *complete = whole;
  return picture;
}

void uploadRgbaTexture(GLuint* table, int slot, const RgbaPicture& picture) {
  glGenTextures(1, &table[slot]);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, table[slot]);
  // Only level 0 is uploaded, so the minifying filter must not use mipmaps; otherwise the texture
  // would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               picture.pixels.data());
}

bool loadRawRgbaTexture(GLuint* table, const char* path, int slot, RgbaPicture* picture) {
  bool complete = false;
  RgbaPicture read = readRawRgba(path, &complete);
  // The picture is uploaded even when incomplete, so the slot always names a texture, at worst the
  // transparent pixel.
  uploadRgbaTexture(table, slot, read);
  // The picture is moved out after the upload, which no longer needs it.
  if (picture != nullptr) *picture = std::move(read);
  return complete;
}

bool loadFontTexture(GLuint& texture, const char* path) {
  if (!path) return false;
  // A missing font is not fatal and shows no box: its text is drawn untextured.
  auto image = loadBitmapRgb(path, true);
  if (!image) return false;
  const std::vector<uint8_t> rgba = toFontRgba(*image);
  // A new name is generated on each call; a name already in texture is not deleted.
  glGenTextures(1, &texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Glyphs in the sheet's first row would otherwise blend in the white mask rows at
  // its bottom edge and show a faint line above every such character.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width, image->height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, rgba.data());
  return true;
}

}  // namespace render

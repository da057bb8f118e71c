#pragma once
// Pictures turned into OpenGL textures, and the game's texture tables.
#include <GL/gl.h>

#include <array>
#include <filesystem>

#include "render/bitmap.h"

namespace render {

// Slots of the interface table.
enum InterfaceSlot : int {
  kCursorTexture = 0,
  kCursorMaskTexture = 1,
  kBoxTexture = 2,
  kMapTexture = 3,
  kHudTexture = 4,
  kMenuTexture = 5,
  kLogoTexture = 6,
};

struct TextureTables {
  std::array<GLuint, 7> interfaceTextures{};
  std::array<GLuint, 5> convictTextures{};  // indexed by convict colour
  std::array<GLuint, 5> carTextures{};      // indexed by car colour
};

// The files behind the tables, slot by slot.
extern const char* const kInterfaceFiles[7];
extern const char* const kConvictFiles[5];
extern const char* const kCarFiles[5];

// Mipmapped RGB texture into *slot. False (after the loader's message box) when the
// bitmap cannot be read; the caller then ends the program.
bool loadMipmappedTexture(GLuint* table, const char* path, int slot, bool anisotropic);
// As above with every pixel replaced by the average of its three components.
bool loadGreyTexture(GLuint* table, const char* path, int slot);
// Raw file: int32 width, int32 height, width x height RGBA pixels, bottom row first.
// A missing file, a bad size or a file without all its pixels gives a 1 x 1
// transparent texture (a header alone never makes a big picture).
bool loadRawRgbaTexture(GLuint* table, const char* path, int slot);
// Font texture: RGB of the bitmap with alpha = average of RGB. Without a readable
// bitmap texture stays 0 and false is returned.
bool loadFontTexture(GLuint& texture, const char* path);

// Pixel conversions the loaders use.
void toGrey(RgbImage& image);
std::vector<uint8_t> toFontRgba(const RgbImage& image);

}  // namespace render

#pragma once
// Pictures turned into OpenGL textures, and the game's texture tables.
#include <GL/gl.h>

#include <array>
#include <filesystem>
#include <optional>
#include <vector>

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

// A rectangle of the 1024 x 768 virtual screen, y up.
struct ScreenRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// One band of the HUD picture that shows anything: where it goes on the virtual screen,
// and where its texel rows went in the packed texture (picture row + rowShift).
struct HudBand {
  ScreenRect screen;
  int rowShift = 0;
};

// The HUD texture holds only the picture's bands that show anything, each with the rows
// its filtering reads, one under the other at the picture's width.
struct HudLayout {
  int pictureHeight = 0;  // texel rows of the whole picture
  int packedHeight = 0;   // texel rows of the texture
  std::vector<HudBand> bands;
};

struct TextureTables {
  std::array<GLuint, 7> interfaceTextures{};
  std::array<GLuint, 5> convictTextures{};  // indexed by convict colour
  std::array<GLuint, 5> carTextures{};      // indexed by car colour
  // How the HUD texture packs the picture; none: the texture is the whole picture.
  std::optional<HudLayout> hudLayout;
};

// A raw picture as read: RGBA bytes, bottom row first.
struct RgbaPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

// The files behind the tables, slot by slot.
extern const char* const kInterfaceFiles[7];
extern const char* const kConvictFiles[5];
extern const char* const kCarFiles[5];

// Mipmapped RGB texture into *slot. False (after the loader's message box) when the
// bitmap cannot be read; the caller then ends the program.
// Quiet: a missing bitmap shows no box (the slot stays 0).
bool loadMipmappedTexture(GLuint* table, const char* path, int slot, bool anisotropic, bool quiet = false);
// Deletes the texture, if any, and leaves 0 in its place.
void releaseTexture(GLuint& texture);
// While the camera keeps moving, the textures loaded anisotropic filter plainly: on a
// software renderer their anisotropic filtering is most of a moving frame's cost, and
// the eye does not follow distant bricks in motion. Any still picture is drawn at full
// filtering. Changes the textures only when the choice changes.
void setMotionFiltering(bool moving);
// The texture, loaded anisotropic, filters without anisotropy from now on, still or
// moving; its other filters stay.
void dropAnisotropy(GLuint texture);
// As above with every pixel replaced by the average of its three components.
bool loadGreyTexture(GLuint* table, const char* path, int slot);
// Raw file: int32 width, int32 height, width x height RGBA pixels, bottom row first.
// A missing file, a bad size or a file without all its pixels gives a 1 x 1
// transparent picture (a header alone never makes a big picture); *complete says which.
RgbaPicture readRawRgba(const char* path, bool* complete = nullptr);
// A linearly filtered RGBA texture of the picture into *slot.
void uploadRgbaTexture(GLuint* table, int slot, const RgbaPicture& picture);
// The two above: the raw file as a texture; false when it was not complete. The picture
// as uploaded goes to *picture.
bool loadRawRgbaTexture(GLuint* table, const char* path, int slot, RgbaPicture* picture = nullptr);
// Font texture: RGB of the bitmap with alpha = average of RGB. Without a readable
// bitmap texture stays 0 and false is returned.
bool loadFontTexture(GLuint& texture, const char* path);

// Pixel conversions the loaders use.
void toGrey(RgbImage& image);
std::vector<uint8_t> toFontRgba(const RgbImage& image);

}  // namespace render

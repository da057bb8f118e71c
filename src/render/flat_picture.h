#pragma once
// A picture (a texture) drawn unlit and opaque into a rectangle of the 1024 x 768 virtual
// screen, y down. While a menu's drawing is being recorded it is recorded instead: the
// texture with the version its owner gave it, so that a texture name used again for
// other pixels never matches a kept picture.
#include <cstdint>

namespace render {

void drawFlatPicture(unsigned texture, uint64_t version, float x0, float y0, float x1, float y1);

}  // namespace render

namespace render {

// An RGBA picture of width x height uploaded as a texture drawn sharp at 1:1 and
// averaged by its mipmaps when drawn small; 0 when GL gave no texture name.
unsigned uploadPictureTexture(int width, int height, const uint8_t* rgba);
void deletePictureTexture(unsigned texture);

}  // namespace render

#pragma once
// An off-screen image: a colour texture, with a depth buffer where asked for, in a
// framebuffer. The level image, the moving frame and the menu layer each draw into one.
#include "render/gl_entry_points.h"

namespace render {

struct OffscreenImage {
  unsigned framebuffer = 0, colour = 0, depth = 0;
};

// Makes the image (any old one released first). Colour is stored as windows keep it
// (blue, green, red, alpha), so that copies to and from the window are plain ones;
// filter is how the texture is read when stretched; depthFormat 0 makes no depth buffer.
// False when the driver does not call the framebuffer complete.
bool makeOffscreenImage(const FramebufferFunctions& gl, OffscreenImage& image, int width, int height, int filter,
                        unsigned depthFormat);
void releaseOffscreenImage(const FramebufferFunctions& gl, OffscreenImage& image);

}  // namespace render

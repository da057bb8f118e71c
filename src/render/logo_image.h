#pragma once
// The logo screen's picture as an off-screen image laid out as the window keeps its
// colour, for a window where the logo stands pixel for pixel (1024 x 768): its frame is
// then a clear and a copy. A software renderer draws the first textured frame only after
// building the code for it, which made the game's first picture late by tens of
// milliseconds. Anywhere else the logo is drawn as a textured square.
#include <GL/gl.h>

#include "render/bitmap.h"
#include "render/gl_entry_points.h"

namespace render {

class LogoImage {
 public:
  // False where the driver has no off-screen images or the window is of another size;
  // the textured square is drawn then.
  bool make(const RgbImage& logo, int windowWidth, int windowHeight);
  // Clears the back buffer and copies the logo into it, when the viewport is still the
  // whole 1024 x 768 window; false (nothing drawn) otherwise.
  bool draw();
  void release();
  bool made() const { return framebuffer_ != 0; }

 private:
  FramebufferFunctions gl_;
  GLuint framebuffer_ = 0, colour_ = 0;
};

}  // namespace render

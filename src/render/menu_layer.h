#pragma once
// The still part of a menu frame: backdrop, credit lines and whatever the screen's widgets
// draw. A software renderer spends most of a menu frame on those pixels although they
// rarely change, so the layer keeps them in an off-screen image and copies it into each
// frame for as long as the widgets draw what they drew the frame before. Where the driver
// has no off-screen images, every frame draws it all. What the widgets draw on top (a
// shaking button) is kept too, in a second image with the layer under it: until it moves
// again a frame is one copy.
#include <GL/gl.h>

#include <functional>

#include "render/draw_record.h"
#include "render/font.h"
#include "render/gl_entry_points.h"
#include "render/offscreen_image.h"
#include "render/textures.h"

namespace render {

class MenuLayer {
 public:
  // Leaves the layer in the back buffer (colour; depth cleared). widgets runs every frame,
  // its drawing recorded; it is drawn after the backdrop when the record differs from the
  // one kept, or the size, backdrop or credit font did. What the widgets draw on top
  // (render::OnTop: a shaking button) is drawn over the layer and kept apart from it.
  void draw(const TextureTables& textures, const BitmapFont& font2, const std::function<void()>& widgets);
  // Frees the off-screen image: the screens that do not show the layer need none.
  void release();
  // For tests: whether the last draw copied the kept image instead of drawing, and
  // whether that copy held what is drawn on top as well.
  bool lastFrameCopied() const { return copied_; }
  bool lastFrameCopiedWithTop() const { return copiedWithTop_; }

 private:
  // An off-screen image of the window's size, colour only.
  using Image = OffscreenImage;
  bool usable();
  bool makeImage(Image& image, int width, int height);
  void freeImage(Image& image);
  // Copies the back buffer into the image, or the image into the back buffer.
  bool copyInto(const Image& image);
  void copyFrom(const Image& image);
  // Copies the frame just drawn into the image, kept with its record.
  void keep(DrawRecord record, const TextureTables& textures, const BitmapFont& font2, bool wholeWindow,
            int width, int height);
  // After what is on top was drawn over the layer: the frame is kept with it.
  void keepTop(DrawRecord onTop);

  enum class Support { Unknown, Yes, No };
  Support support_ = Support::Unknown;
  FramebufferFunctions gl_;
  Image layer_, withTop_;
  int width_ = 0, height_ = 0;
  bool valid_ = false, topValid_ = false;
  bool copied_ = false, copiedWithTop_ = false;
  GLuint backdrop_ = 0;
  const BitmapFont* font_ = nullptr;
  DrawRecord shown_;
  DrawRecord shownTop_;  // what withTop_ holds over the layer
};

}  // namespace render

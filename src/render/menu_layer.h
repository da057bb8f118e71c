#pragma once
// The still part of a menu frame: backdrop, credit lines and whatever the screen's widgets
// draw. A software renderer spends most of a menu frame on those pixels although they
// rarely change, so the layer keeps them in an off-screen image and copies it into each
// frame for as long as the widgets draw what they drew the frame before. Where the driver
// has no off-screen images, every frame draws it all.
#include <GL/gl.h>

#include <functional>

#include "render/draw_record.h"
#include "render/font.h"
#include "render/gl_entry_points.h"
#include "render/textures.h"

namespace render {

class MenuLayer {
 public:
  // Leaves the layer in the back buffer (colour; depth cleared). widgets runs every frame,
  // its drawing recorded; it is drawn after the backdrop when the record differs from the
  // one kept, or the size, backdrop or credit font did. What the widgets draw on top
  // (render::OnTop: a shaking button) is drawn over the layer every frame and never kept.
  void draw(const TextureTables& textures, const BitmapFont& font2, const std::function<void()>& widgets);
  // Frees the off-screen image: the screens that do not show the layer need none.
  void release();
  // For tests: whether the last draw copied the kept image instead of drawing.
  bool lastFrameCopied() const { return copied_; }

 private:
  bool usable();
  bool makeImage(int width, int height);
  // Copies the frame just drawn into the image, kept with its record.
  void keep(DrawRecord record, const TextureTables& textures, const BitmapFont& font2, bool wholeWindow,
            int width, int height);

  enum class Support { Unknown, Yes, No };
  Support support_ = Support::Unknown;
  FramebufferFunctions gl_;
  GLuint framebuffer_ = 0, colour_ = 0;
  int width_ = 0, height_ = 0;
  bool valid_ = false;
  bool copied_ = false;
  GLuint backdrop_ = 0;
  const BitmapFont* font_ = nullptr;
  DrawRecord shown_;
};

}  // namespace render

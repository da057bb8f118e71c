#include "render/menu_layer.h"

#include <GL/glext.h>

#include <utility>

#include "render/mesh.h"
#include "render/screens.h"

namespace render {

bool MenuLayer::usable() {
  if (support_ != Support::Unknown) return support_ == Support::Yes;
  support_ = hasGlExtension("GL_ARB_framebuffer_object") && gl_.fetch() ? Support::Yes : Support::No;
  return support_ == Support::Yes;
}

void MenuLayer::freeImage(Image& image) {
  releaseOffscreenImage(gl_, image);
}

void MenuLayer::release() {
  freeImage(layer_);
  freeImage(withTop_);
  width_ = height_ = 0;
  valid_ = topValid_ = false;
  shown_.clear();
  shownTop_.clear();
}

bool MenuLayer::makeImage(Image& image, int width, int height) {
  const bool complete = makeOffscreenImage(gl_, image, width, height, GL_NEAREST, 0);
  while (glGetError() != GL_NO_ERROR) {
  }
  return complete;
}

bool MenuLayer::copyInto(const Image& image) {
  gl_.bindFramebuffer(GL_DRAW_FRAMEBUFFER, image.framebuffer);
  gl_.blitFramebuffer(0, 0, width_, height_, 0, height_, width_, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl_.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  return glGetError() == GL_NO_ERROR;
}

void MenuLayer::copyFrom(const Image& image) {
  glClear(GL_DEPTH_BUFFER_BIT);
  // The image lies top row first, as the window does: flipped here, the copy is a plain one.
  gl_.bindFramebuffer(GL_READ_FRAMEBUFFER, image.framebuffer);
  gl_.blitFramebuffer(0, 0, width_, height_, 0, height_, width_, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl_.bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void MenuLayer::draw(const TextureTables& textures, const BitmapFont& font2,
                     const std::function<void()>& widgets) {
  DrawRecord record, onTop;
  {
    RecordingTo recording(record, onTop);
    if (widgets) widgets();
  }
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int width = viewport[2], height = viewport[3];
  const GLuint backdrop = textures.interfaceTextures[kMenuTexture];
  const bool wholeWindow = viewport[0] == 0 && viewport[1] == 0 && width > 0 && height > 0;
  copied_ = copiedWithTop_ = false;
  if (wholeWindow && valid_ && width == width_ && height == height_ && backdrop == backdrop_ &&
      &font2 == font_ && record == shown_) {
    copied_ = true;
    if (topValid_ && onTop == shownTop_) {
      copyFrom(withTop_);
      copiedWithTop_ = true;
      return;
    }
    copyFrom(layer_);
    onTop.replay();
    keepTop(std::move(onTop));
    return;
  }
  drawMenuBackdrop(textures, font2);
  record.replay();
  keep(std::move(record), textures, font2, wholeWindow, width, height);
  onTop.replay();
  keepTop(std::move(onTop));
}

void MenuLayer::keep(DrawRecord record, const TextureTables& textures, const BitmapFont& font2,
                     bool wholeWindow, int width, int height) {
  valid_ = topValid_ = false;
  if (!wholeWindow || !usable()) return;
  if (layer_.framebuffer == 0 || width != width_ || height != height_) {
    freeImage(withTop_);
    width_ = width;
    height_ = height;
    if (!makeImage(layer_, width, height)) {
      release();
      support_ = Support::No;
      return;
    }
  }
  if (!copyInto(layer_)) {
    // The driver would not copy between these buffers: draw the layer every frame.
    release();
    support_ = Support::No;
    return;
  }
  valid_ = true;
  backdrop_ = textures.interfaceTextures[kMenuTexture];
  font_ = &font2;
  shown_ = std::move(record);
}

void MenuLayer::keepTop(DrawRecord onTop) {
  // Kept at once: a shaking button moves every 20 ms, so at a display's 60 Hz the copy is
  // seldom used (a copy is a small part of the text's cost), while a faster frame rate or
  // a blinking cursor gets many frames out of it.
  if (!valid_ || onTop.commands().empty()) {
    topValid_ = false;
    return;
  }
  if (withTop_.framebuffer == 0 && !makeImage(withTop_, width_, height_)) {
    freeImage(withTop_);
    return;
  }
  topValid_ = copyInto(withTop_);
  if (topValid_) shownTop_ = std::move(onTop);
}

}  // namespace render

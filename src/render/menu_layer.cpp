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

void MenuLayer::release() {
  if (framebuffer_ != 0) gl_.deleteFramebuffers(1, &framebuffer_);
  if (colour_ != 0) glDeleteTextures(1, &colour_);
  framebuffer_ = colour_ = 0;
  width_ = height_ = 0;
  valid_ = false;
  shown_.clear();
}

bool MenuLayer::makeImage(int width, int height) {
  release();
  // Stored as the window keeps its colour (blue, green, red, alpha), so that the copies
  // are plain ones.
  glGenTextures(1, &colour_);
  glBindTexture(GL_TEXTURE_2D, colour_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  gl_.genFramebuffers(1, &framebuffer_);
  gl_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl_.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
  const bool complete = gl_.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl_.bindFramebuffer(GL_FRAMEBUFFER, 0);
  width_ = width;
  height_ = height;
  return complete;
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
  copied_ = false;
  if (wholeWindow && valid_ && width == width_ && height == height_ && backdrop == backdrop_ &&
      &font2 == font_ && record == shown_) {
    glClear(GL_DEPTH_BUFFER_BIT);
    // The image lies top row first, as the window does: flipped here, the copy is a plain one.
    gl_.bindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    gl_.blitFramebuffer(0, 0, width_, height_, 0, height_, width_, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl_.bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    copied_ = true;
    onTop.replay();
    return;
  }
  drawMenuBackdrop(textures, font2);
  record.replay();
  keep(std::move(record), textures, font2, wholeWindow, width, height);
  onTop.replay();
}

void MenuLayer::keep(DrawRecord record, const TextureTables& textures, const BitmapFont& font2,
                     bool wholeWindow, int width, int height) {
  valid_ = false;
  if (!wholeWindow || !usable()) return;
  if (framebuffer_ == 0 || width != width_ || height != height_) {
    if (!makeImage(width, height)) {
      release();
      support_ = Support::No;
      return;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  gl_.bindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
  gl_.blitFramebuffer(0, 0, width_, height_, 0, height_, width_, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl_.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  if (glGetError() != GL_NO_ERROR) {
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

}  // namespace render

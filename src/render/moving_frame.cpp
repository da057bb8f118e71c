#include "render/moving_frame.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "render/mesh.h"

namespace render {

void MovingFrame::forget() {
  support_ = Support::Unknown;
  cameraKnown_ = false;
}

bool MovingFrame::usable() {
  if (support_ != Support::Unknown) return support_ == Support::Yes;
  support_ = Support::No;
  // A graphics card draws the moving frame in full, as it always has.
  if (!softwareRasteriser()) return false;
  if (!hasGlExtension("GL_ARB_framebuffer_object") || !gl_.fetch()) return false;
  GLint depthBits = 0, stencilBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  depthFormat_ = stencilBits > 0 ? GL_DEPTH24_STENCIL8 : depthBits >= 24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;
  support_ = Support::Yes;
  return true;
}

void MovingFrame::releaseImage() {
  releaseOffscreenImage(gl_, image_);
  width_ = height_ = 0;
}

bool MovingFrame::makeImage(int width, int height) {
  releaseImage();
  const bool complete = makeOffscreenImage(gl_, image_, width, height, GL_LINEAR, depthFormat_);
  width_ = width;
  height_ = height;
  return complete;
}

bool MovingFrame::begin(const Camera& camera) {
  const bool moved = cameraKnown_ && !(camera == lastCamera_);
  lastCamera_ = camera;
  cameraKnown_ = true;
  if (!moved || !usable()) return false;
  glGetIntegerv(GL_VIEWPORT, viewport_);
  if (viewport_[0] != 0 || viewport_[1] != 0 || viewport_[2] < 2 || viewport_[3] < 2) return false;
  // Half each way: a quarter of the pixels to fill, and the same shape, so the camera's
  // view (which reads the viewport's shape) is the window's.
  const int width = viewport_[2] / 2, height = viewport_[3] / 2;
  firstCopy_ = false;
  if (image_.framebuffer == 0 || width != width_ || height != height_) {
    if (!makeImage(width, height)) {
      releaseImage();
      support_ = Support::No;
      return false;
    }
    firstCopy_ = true;
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  gl_.bindFramebuffer(GL_FRAMEBUFFER, image_.framebuffer);
  glViewport(0, 0, width, height);
  return true;
}

void MovingFrame::end() {
  gl_.bindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
  // The copy and the clear reach the whole window, whatever the scene left set.
  glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_SCISSOR_BIT);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  gl_.bindFramebuffer(GL_READ_FRAMEBUFFER, image_.framebuffer);
  gl_.blitFramebuffer(0, 0, width_, height_, 0, 0, viewport_[2], viewport_[3], GL_COLOR_BUFFER_BIT, GL_LINEAR);
  gl_.bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // What is drawn over the scene (the HUD's sprites) tests depth as over a cleared one.
  glClear(GL_DEPTH_BUFFER_BIT);
  glPopAttrib();
  if (firstCopy_ && glGetError() != GL_NO_ERROR) {
    // The driver would not stretch this image: from the next frame on the scene is drawn
    // into the window as for a still camera.
    releaseImage();
    support_ = Support::No;
  }
}

}  // namespace render

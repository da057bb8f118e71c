/*
 * Uploads the 512 x 512 logo once into a texture attached to a framebuffer object, so that a logo
 * frame in a 1024 x 768 window is one clear and one blit. make builds both objects and releases
 * them on any refusal. draw copies from the framebuffer and releases it if the driver reports an
 * error, after which made() is false. make needs a current GL context before draw can succeed.
 */
#include "render/logo_image.h"

#include <GL/glext.h>

#include <cstdint>
#include <vector>

#include "render/mesh.h"

namespace render {
namespace {

// kLeft and kBottom centre the square in the window: (1024 - 512) / 2 = 256 and (768 - 512) / 2 =
// 128.
constexpr int kLogoSide = 512;
constexpr int kWindowWidth = 1024, kWindowHeight = 768;
// Where the textured square puts the logo in the window, in pixels.
constexpr int kLeft = 256, kBottom = 128;

}  // namespace

bool LogoImage::make(const RgbImage& logo, int windowWidth, int windowHeight) {
  // Freed first so that a second make does not leave the earlier objects behind; every refusal
  // below returns with nothing made.
  release();
  if (windowWidth != kWindowWidth || windowHeight != kWindowHeight || logo.width != kLogoSide ||
      logo.height != kLogoSide || logo.pixels.size() < size_t(kLogoSide) * kLogoSide * 3)
    return false;
  if (!hasGlExtension("GL_ARB_framebuffer_object") || !gl_.fetch()) return false;
  // Blue, green, red, alpha and the top row first, as the window holds them: the copy is
  // then a plain one.
  std::vector<uint8_t> bgra(size_t(kLogoSide) * kLogoSide * 4);
  for (int y = 0; y < kLogoSide; ++y) {
    // Source rows are read from the last one up, which reverses the row order, and each pixel is
    // written as BGRA with opaque alpha.
    const uint8_t* from = &logo.pixels[size_t(kLogoSide - 1 - y) * kLogoSide * 3];
    uint8_t* to = &bgra[size_t(y) * kLogoSide * 4];
    for (int x = 0; x < kLogoSide; ++x, from += 3, to += 4) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = 255;
    }
  }
  GLint bound = 0;
  // The caller's texture binding is saved here and restored after the upload.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGenTextures(1, &colour_);
  glBindTexture(GL_TEXTURE_2D, colour_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kLogoSide, kLogoSide, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  gl_.genFramebuffers(1, &framebuffer_);
  gl_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl_.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
  const bool complete = gl_.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl_.bindFramebuffer(GL_FRAMEBUFFER, 0);
  // The first call takes one error flag; the loop drains any others so that later checks do not
  // see errors raised here.
  const bool clean = glGetError() == GL_NO_ERROR;
  while (glGetError() != GL_NO_ERROR) {
  }
  if (!complete || !clean) {
    release();
    return false;
  }
  return true;
}

bool LogoImage::draw() {
  if (framebuffer_ == 0) return false;
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (viewport[0] != 0 || viewport[1] != 0 || viewport[2] != kWindowWidth || viewport[3] != kWindowHeight)
    return false;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gl_.bindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  // The destination y runs from kBottom + kLogoSide down to kBottom, so the blit flips the rows as
  // it copies.
  gl_.blitFramebuffer(0, 0, kLogoSide, kLogoSide, kLeft, kBottom + kLogoSide, kLeft + kLogoSide, kBottom,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl_.bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  if (glGetError() == GL_NO_ERROR) return true;
  // The driver would not copy: the textured square from now on.
  release();
  return false;
}

void LogoImage::release() {
  if (framebuffer_ != 0) gl_.deleteFramebuffers(1, &framebuffer_);
  if (colour_ != 0) glDeleteTextures(1, &colour_);
  framebuffer_ = colour_ = 0;
}

}  // namespace render

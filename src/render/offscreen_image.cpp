/*
 * Builds and tears down off-screen render targets. makeOffscreenImage first releases whatever the
 * struct held. It then makes a colour texture read with the given filter and, for a nonzero depth
 * format, a depth renderbuffer. It attaches both to a new framebuffer and asks the driver whether
 * that framebuffer is complete. releaseOffscreenImage deletes only the names that are nonzero and
 * zeroes the struct, so it can run on an empty or already released image. Both leave the texture,
 * renderbuffer and framebuffer bindings at zero.
 */
#include "render/offscreen_image.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace render {

bool makeOffscreenImage(const FramebufferFunctions& gl, OffscreenImage& image, int width, int height, int filter,
                        unsigned depthFormat) {
  releaseOffscreenImage(gl, image);
  // A driver free to choose the layout (unsized format) takes the one given.
  glGenTextures(1, &image.colour);
  glBindTexture(GL_TEXTURE_2D, image.colour);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  // A null data pointer only allocates the texture's storage; its contents stay undefined until
  // something is drawn into it.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (depthFormat != 0) {
    gl.genRenderbuffers(1, &image.depth);
    gl.bindRenderbuffer(GL_RENDERBUFFER, image.depth);
    gl.renderbufferStorage(GL_RENDERBUFFER, depthFormat, width, height);
    gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
  }
  gl.genFramebuffers(1, &image.framebuffer);
  gl.bindFramebuffer(GL_FRAMEBUFFER, image.framebuffer);
  gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, image.colour, 0);
  // GL_DEPTH24_STENCIL8 is attached as depth and stencil together; every other depth format is
  // attached as depth alone.
  if (depthFormat != 0)
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER,
                               depthFormat == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                               GL_RENDERBUFFER, image.depth);
  // Completeness has to be read while the new framebuffer is still bound, before the default one
  // is restored below.
  const bool complete = gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
  return complete;
}

void releaseOffscreenImage(const FramebufferFunctions& gl, OffscreenImage& image) {
  if (image.framebuffer != 0) gl.deleteFramebuffers(1, &image.framebuffer);
  if (image.depth != 0) gl.deleteRenderbuffers(1, &image.depth);
  if (image.colour != 0) glDeleteTextures(1, &image.colour);
  image = OffscreenImage{};
}

}  // namespace render

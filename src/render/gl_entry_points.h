#pragma once
// Entry points of the GL extensions the renderer uses, fetched by name.
#include <cstddef>

namespace render {

// GL_ARB_vertex_buffer_object.
struct BufferFunctions {
  void (*gen)(int, unsigned*) = nullptr;
  void (*bind)(unsigned, unsigned) = nullptr;
  void (*data)(unsigned, std::ptrdiff_t, const void*, unsigned) = nullptr;
  void (*remove)(int, const unsigned*) = nullptr;

  // Fetches all four; true when those a buffer needs to be made and drawn are there.
  bool fetch();
};

// GL_ARB_framebuffer_object: off-screen images and the copy out of them.
struct FramebufferFunctions {
  void (*genFramebuffers)(int, unsigned*) = nullptr;
  void (*deleteFramebuffers)(int, const unsigned*) = nullptr;
  void (*bindFramebuffer)(unsigned, unsigned) = nullptr;
  unsigned (*checkFramebufferStatus)(unsigned) = nullptr;
  void (*framebufferRenderbuffer)(unsigned, unsigned, unsigned, unsigned) = nullptr;
  void (*framebufferTexture2D)(unsigned, unsigned, unsigned, unsigned, int) = nullptr;
  void (*genRenderbuffers)(int, unsigned*) = nullptr;
  void (*deleteRenderbuffers)(int, const unsigned*) = nullptr;
  void (*bindRenderbuffer)(unsigned, unsigned) = nullptr;
  void (*renderbufferStorage)(unsigned, unsigned, int, int) = nullptr;
  void (*blitFramebuffer)(int, int, int, int, int, int, int, int, unsigned, unsigned) = nullptr;

  // Fetches them all; false when any is missing.
  bool fetch();
};

}  // namespace render

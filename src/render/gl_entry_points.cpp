/*
 * Looks up GL extension functions by name through the platform's getProcAddress and stores them as
 * function pointers. Each fetch reports whether the pointers it needs were all found.
 */
#include "render/gl_entry_points.h"

#include "platform/platform.h"

namespace render {

namespace {

template <typename F>
bool fetchOne(F& f, const char* name) {
  // F must be the pointer's own function type; a name the driver lacks leaves the pointer null.
  f = reinterpret_cast<F>(platform::getProcAddress(name));
  return f != nullptr;
}

}  // namespace

bool BufferFunctions::fetch() {
  // The result is not counted, so fetch can return true with remove still null.
  fetchOne(remove, "glDeleteBuffersARB");
  const bool made = fetchOne(gen, "glGenBuffersARB");
  const bool bound = fetchOne(bind, "glBindBufferARB");
  const bool filled = fetchOne(data, "glBufferDataARB");
  return made && bound && filled;
}

bool FramebufferFunctions::fetch() {
  // Each lookup runs before the && all test, so every pointer is fetched even after one fails.
  bool all = fetchOne(genFramebuffers, "glGenFramebuffers");
  all = fetchOne(deleteFramebuffers, "glDeleteFramebuffers") && all;
  all = fetchOne(bindFramebuffer, "glBindFramebuffer") && all;
  all = fetchOne(checkFramebufferStatus, "glCheckFramebufferStatus") && all;
  all = fetchOne(framebufferRenderbuffer, "glFramebufferRenderbuffer") && all;
  all = fetchOne(framebufferTexture2D, "glFramebufferTexture2D") && all;
  all = fetchOne(genRenderbuffers, "glGenRenderbuffers") && all;
  all = fetchOne(deleteRenderbuffers, "glDeleteRenderbuffers") && all;
  all = fetchOne(bindRenderbuffer, "glBindRenderbuffer") && all;
  all = fetchOne(renderbufferStorage, "glRenderbufferStorage") && all;
  all = fetchOne(blitFramebuffer, "glBlitFramebuffer") && all;
  return all;
}

}  // namespace render

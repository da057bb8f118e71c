#include "render/level_image.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#ifndef GL_UPPER_LEFT
#define GL_LOWER_LEFT 0x8CA1
#define GL_UPPER_LEFT 0x8CA2
#endif
#ifndef GL_NEGATIVE_ONE_TO_ONE
#define GL_NEGATIVE_ONE_TO_ONE 0x935E
#endif

#include "platform/platform.h"
#include "render/mesh.h"

namespace render {

namespace {

// Rows of one band of the sharp picture (each band sends the whole part again; the
// rasteriser draws only the band), and the bands a frame draws: a fixed share, so that
// the frames a picture takes to become sharp do not depend on the machine's load.
constexpr int kBandRows = 16;
constexpr int kBandsPerFrame = 4;

bool sameCamera(const Camera& a, const Camera& b) { return a == b; }

// While the image is drawn, the picture is upside down: the window's own buffers are
// stored top row first, an off-screen image bottom row first, so drawn the same way up
// the two would split pixels on triangle edges differently. Upside down, the image lies
// in memory as the window does, and the copy turns it back. Where the driver can put the
// clip space's origin at the upper left, that turns the picture: the rasteriser then also
// gives a pixel whose centre lies exactly on a level edge (the overview, straight down on
// the maze, has whole rows of them) to the same side as in the window. Elsewhere the
// projection is mirrored, which turns the winding of every triangle too, so the front
// faces wind the other way meanwhile.
class UpsideDown {
 public:
  UpsideDown(const std::array<float, 16>& projection, void (*clipControl)(unsigned, unsigned))
      : clipControl_(clipControl) {
    if (clipControl_ != nullptr) {
      clipControl_(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
      return;
    }
    glGetIntegerv(GL_FRONT_FACE, &frontFace_);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glScalef(1.0f, -1.0f, 1.0f);
    glMultMatrixf(projection.data());
    glMatrixMode(GL_MODELVIEW);
    glFrontFace(frontFace_ == GL_CCW ? GL_CW : GL_CCW);
  }
  ~UpsideDown() {
    if (clipControl_ != nullptr) {
      clipControl_(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
      return;
    }
    glFrontFace(GLenum(frontFace_));
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  }
  UpsideDown(const UpsideDown&) = delete;
  UpsideDown& operator=(const UpsideDown&) = delete;

 private:
  void (*clipControl_)(unsigned, unsigned);
  GLint frontFace_ = GL_CCW;
};

}  // namespace

LevelImage::~LevelImage() = default;  // the GL objects go with the context

void LevelImage::forget() {
  valid_ = false;
  sharpRows_ = 0;
  cameraMoved_ = false;
  support_ = Support::Unknown;
}

bool LevelImage::usable() {
  if (support_ != Support::Unknown) return support_ == Support::Yes;
  support_ = Support::No;
  if (!hasGlExtension("GL_ARB_framebuffer_object") || !gl_.fetch()) return false;
  // The copy of depth needs the image's depth (and stencil) stored as the window's are.
  GLint depthBits = 0, stencilBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  if (depthBits != 16 && depthBits != 24) return false;
  copyMask_ = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | (stencilBits > 0 ? GL_STENCIL_BUFFER_BIT : 0);
  depthFormat_ = stencilBits > 0 ? GL_DEPTH24_STENCIL8 : depthBits == 24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;
  if (stencilBits > 0 && (depthBits != 24 || stencilBits != 8)) return false;
  support_ = Support::Yes;
  inBands_ = softwareRasteriser();
  clipControl_ = nullptr;
  if (hasGlExtension("GL_ARB_clip_control"))
    clipControl_ = reinterpret_cast<void (*)(unsigned, unsigned)>(platform::getProcAddress("glClipControl"));
  return true;
}

void LevelImage::releaseImage() {
  releaseOffscreenImage(gl_, image_);
  width_ = height_ = 0;
  valid_ = false;
  sharpRows_ = 0;
}

void LevelImage::sharpen(const std::function<void(bool moving)>& drawStill) {
  glEnable(GL_SCISSOR_TEST);
  for (int band = 0; band < kBandsPerFrame && sharpRows_ < height_; ++band) {
    const int rows = std::min(kBandRows, height_ - sharpRows_);
    glScissor(0, sharpRows_, width_, rows);
    drawStill(false);
    sharpRows_ += rows;
  }
  glDisable(GL_SCISSOR_TEST);
}

bool LevelImage::makeImage(int width, int height) {
  releaseImage();
  const bool complete = makeOffscreenImage(gl_, image_, width, height, GL_NEAREST, depthFormat_);
  width_ = width;
  height_ = height;
  return complete;
}

bool LevelImage::show(const Camera& camera, const levelfiles::MapData& map, uint32_t wallsGeneration,
                      const std::function<void(bool moving)>& drawStill) {
  if (!usable()) return false;
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (viewport[0] != 0 || viewport[1] != 0 || viewport[2] <= 0 || viewport[3] <= 0) return false;
  std::array<float, 16> projection;
  glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
  const bool cameraMoved = valid_ && !sameCamera(camera, key_.camera);
  const bool moving = cameraMoved && cameraMoved_;
  cameraMoved_ = cameraMoved;
  const bool sameContent = valid_ && !cameraMoved && viewport[2] == width_ && viewport[3] == height_ &&
                           projection == key_.projection && wallsGeneration == key_.wallsGeneration &&
                           std::memcmp(map.cells.data(), key_.cells.data(), sizeof key_.cells) == 0;
  // In bands, the cheap picture the moving camera left is made sharp where it stopped.
  const bool upToDate = sameContent && (!key_.moving || inBands_);
  bool firstCopy = false;
  if (!upToDate) {
    if (image_.framebuffer == 0 || viewport[2] != width_ || viewport[3] != height_) {
      if (!makeImage(viewport[2], viewport[3])) {
        releaseImage();
        support_ = Support::No;
        return false;
      }
      firstCopy = true;
    }
    gl_.bindFramebuffer(GL_FRAMEBUFFER, image_.framebuffer);
    {
      UpsideDown flipped(projection, clipControl_);
      // In bands the whole image is drawn the cheap way first; the next frames sharpen it.
      drawStill(moving || inBands_);
    }
    gl_.bindFramebuffer(GL_FRAMEBUFFER, 0);
    sharpRows_ = moving || inBands_ ? 0 : height_;
    key_.camera = camera;
    key_.projection = projection;
    key_.cells = map.cells;
    key_.wallsGeneration = wallsGeneration;
    key_.moving = moving;
    valid_ = true;
  } else if (sharpRows_ < height_) {
    gl_.bindFramebuffer(GL_FRAMEBUFFER, image_.framebuffer);
    {
      UpsideDown flipped(projection, clipControl_);
      sharpen(drawStill);
    }
    gl_.bindFramebuffer(GL_FRAMEBUFFER, 0);
    key_.moving = false;
  } else {
    loadView(camera);
  }
  if (firstCopy)
    while (glGetError() != GL_NO_ERROR) {
    }
  gl_.bindFramebuffer(GL_READ_FRAMEBUFFER, image_.framebuffer);
  gl_.blitFramebuffer(0, 0, width_, height_, 0, height_, width_, 0, copyMask_, GL_NEAREST);
  gl_.bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  if (firstCopy && glGetError() != GL_NO_ERROR) {
    // The driver would not copy between these buffers: draw the level every frame.
    releaseImage();
    support_ = Support::No;
    return false;
  }
  return true;
}

}  // namespace render

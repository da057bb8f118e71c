#pragma once
// The 3D part of a playing frame while the camera moves, on a software rasteriser: drawn
// at half the window's width and height into an off-screen image, which is then
// stretched over the window. Filling every pixel of the window is most of what such a
// renderer spends on a moving frame, and in motion the eye does not miss the detail.
// The first frame the camera stands still is drawn in full again (the level image),
// exactly as before. A graphics card never takes this path.
#include <functional>

#include "render/camera.h"
#include "render/gl_entry_points.h"
#include "render/offscreen_image.h"

namespace render {

class MovingFrame {
 public:
  MovingFrame() = default;
  MovingFrame(const MovingFrame&) = delete;
  MovingFrame& operator=(const MovingFrame&) = delete;

  // True when the camera differs from the one of the frame before and the driver is a
  // software rasteriser with off-screen images: drawing then goes to the small image,
  // whose viewport is set, until end(). False, with nothing changed, otherwise.
  bool begin(const Camera& camera);
  // After a begin that returned true: the small image fills the window's back buffer
  // (smoothly stretched), the window's depth is cleared and its viewport set back.
  void end();
  // The next begin looks again at what the driver offers and takes no camera as the last.
  void forget();
  // The size of the small image (0 x 0: none yet).
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  bool usable();
  bool makeImage(int width, int height);
  void releaseImage();

  FramebufferFunctions gl_;
  enum class Support { Unknown, Yes, No } support_ = Support::Unknown;
  OffscreenImage image_;
  unsigned depthFormat_ = 0;
  int width_ = 0, height_ = 0;
  int viewport_[4]{};
  bool firstCopy_ = false;
  bool cameraKnown_ = false;
  Camera lastCamera_{};
};

}  // namespace render

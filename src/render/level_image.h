#pragma once
// The still part of a level as the camera sees it (terrain, walls and fences, arrows,
// jail), kept in an off-screen colour and depth image. A frame copies the image in
// instead of drawing that part again; it is drawn again only when the camera, the
// viewport, the projection, an arrow, the walls or the level change.
#include <array>
#include <cstdint>
#include <functional>

#include "levelfiles/map_format.h"
#include "render/camera.h"
#include "render/gl_entry_points.h"
#include "render/offscreen_image.h"

namespace render {

class LevelImage {
 public:
  LevelImage() = default;
  ~LevelImage();
  LevelImage(const LevelImage&) = delete;
  LevelImage& operator=(const LevelImage&) = delete;

  // Puts the still part into the back buffer, colour and depth, and leaves the camera's
  // view in the modelview matrix, as drawing it there would have. drawStill draws that
  // part, view and clearing included, when the image is out of date; its argument says
  // the camera keeps moving (it moved in this frame and the one before), when the part
  // may be drawn more cheaply: the first frame the camera stands still draws it again.
  // On a software rasteriser, whose sharp (anisotropic) picture can take longer than a
  // frame may, a changed image is drawn the cheap way first and made sharp band by band
  // under the scissor over the following frames, a few bands a frame; the finished
  // image is the one drawn sharp at once. False, with nothing done, where the driver has
  // no off-screen images to copy from or the viewport does not start at the window's
  // corner: the caller then draws the part itself.
  bool show(const Camera& camera, const levelfiles::MapData& map, uint32_t wallsGeneration,
            const std::function<void(bool moving)>& drawStill);
  // The next show draws the part again and looks again at what the driver offers.
  void forget();
  // The image holds the sharp picture of what it shows (on a software rasteriser the
  // sharp picture is drawn in bands over several frames, see show).
  bool sharp() const { return valid_ && sharpRows_ >= height_; }

 private:
  struct Key {
    Camera camera;
    std::array<int, 4> viewport{};
    std::array<float, 16> projection{};
    std::array<levelfiles::MapCell, levelfiles::kCellCount> cells{};
    uint32_t wallsGeneration = 0;
    bool moving = false;  // drawn while the camera kept moving
  };
  bool usable();
  // Draws the frame's share of bands sharp.
  void sharpen(const std::function<void(bool moving)>& drawStill);
  bool makeImage(int width, int height);
  void releaseImage();

  FramebufferFunctions gl_;
  enum class Support { Unknown, Yes, No } support_ = Support::Unknown;
  OffscreenImage image_;
  unsigned copyMask_ = 0;
  unsigned depthFormat_ = 0;
  void (*clipControl_)(unsigned, unsigned) = nullptr;  // glClipControl, where the driver has it
  int width_ = 0, height_ = 0;
  bool valid_ = false;
  bool cameraMoved_ = false;  // in the frame before
  bool inBands_ = false;      // the sharp picture is drawn in bands (software rasteriser)
  int sharpRows_ = 0;         // rows of the image, from the bottom, drawn sharp
  Key key_;
};

}  // namespace render

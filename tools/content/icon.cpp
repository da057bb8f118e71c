// The program icon for desktop menus: a 256 x 256 picture with a transparent edge, a
// night-blue tile with a lane that turns at the game's golden arrow towards a red car.
#include <cmath>

#include "bundle.h"
#include "palette.h"

namespace content {

Image appIcon() {
  const int n = 256;
  Image img(n, n, {}, 0.0f);
  // The tile, with a soft shadow under it.
  fillRoundRect(img, 18, 22, 242, 246, 40, hex(0x000000), 0.35f);
  Image tile(n, n, {}, 0.0f);
  fillRoundRect(tile, 12, 12, 236, 236, 40, {1, 1, 1});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float a = tile.at(x, y)[3];
      if (a > 0) img.blend(x, y, mix(hex(0x24304E), hex(0x0A1430), static_cast<float>(y) / n), a);
    }
  // The lane: up the left side, then along the top to the car.
  const Rgb lane = hex(0x6A6A72);
  fillRect(img, 56, 70, 112, 224, lane);
  fillRect(img, 56, 70, 200, 126, lane);
  for (int i = 0; i < 5; ++i) fillRect(img, 82, 200.0f - i * 30, 86, 214.0f - i * 30, hex(0xD8D8C8), 0.7f);
  // The getaway car at the lane's end, seen from above, in the red car's colour.
  for (float wy : {60.0f, 124.0f})
    for (float wx : {174.0f, 208.0f}) fillRoundRect(img, wx, wy, wx + 16, wy + 12, 3, hex(0x141416));
  fillRoundRect(img, 164, 66, 230, 130, 14, colourBase(3));
  fillRoundRect(img, 174, 74, 186, 122, 4, hex(0x1A2A3A));
  fillRoundRect(img, 204, 74, 218, 122, 5, hex(0x1A2A3A));
  // The arrow where the lane turns, pointing the way, outlined so it reads on any menu.
  std::vector<std::pair<float, float>> outline, face;
  for (auto [x, y] : arrowPlan()) {
    // Turned a quarter to point right, centred on the corner.
    const float rx = -y, ry = x;
    outline.push_back({84 + rx * 54, 98 + ry * 54});
    face.push_back({84 + rx * 44, 98 + ry * 44});
  }
  fillPolygon(img, outline, hex(0x2A1A08));
  fillPolygon(img, face, hex(0xFFC83A));
  return img;
}

}  // namespace content

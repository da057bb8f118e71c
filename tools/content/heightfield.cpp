// The height field: 256 x 256 bytes, z-major. The game samples every 8th point and
// maps point (X, Z) to world ((X - 85) 0.4, (h - 30) 0.05, (Z - 65) 0.4), so height 0
// is the maze floor at y = -1.5. Everything under the grid and the jail is exactly 0;
// hills rise around it.
#include <algorithm>
#include <cmath>

#include "bundle.h"
#include "noise.h"

namespace content {

namespace {
// The flat area in height-field points: the grid and its walls (world -0.75..36.75)
// and the jail behind it (to world z 45), widened to whole quads of 8 points plus one
// quad of margin on each side.
constexpr int kFlatX0 = 72, kFlatX1 = 184, kFlatZ0 = 56, kFlatZ1 = 192;

float distanceOutside(int x, int z) {
  const float dx = static_cast<float>(std::max({kFlatX0 - x, x - kFlatX1, 0}));
  const float dz = static_cast<float>(std::max({kFlatZ0 - z, z - kFlatZ1, 0}));
  return std::sqrt(dx * dx + dz * dz);
}
}  // namespace

std::vector<uint8_t> heightField() {
  std::vector<uint8_t> h(256 * 256);
  for (int z = 0; z < 256; ++z)
    for (int x = 0; x < 256; ++x) {
      const float d = distanceOutside(x, z);
      float v = 0;
      if (d > 0) {
        // Rise over the first 40 points, then rolling hills from tileable noise.
        const float rise = std::min(1.0f, d / 40.0f);
        const float n = fractalNoise(x / 256.0f, z / 256.0f, 4, 4, 91);
        v = rise * rise * (3 - 2 * rise) * (40 + 150 * n);
      }
      h[static_cast<size_t>(z) * 256 + x] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    }
  return h;
}

void makeHeightField(Bundle& out) {
  std::vector<uint8_t> h = heightField();
  Image view(256, 256);
  for (int z = 0; z < 256; ++z)
    for (int x = 0; x < 256; ++x) {
      const float v = h[static_cast<size_t>(z) * 256 + x] / 255.0f;
      view.set(x, z, v == 0 ? Rgb{0.2f, 0.35f, 0.6f} : Rgb{v, v * 0.9f + 0.1f, v * 0.7f});
    }
  out.add("grafika/height.dat", std::move(h));
  out.show("height.dat (flat part blue)", std::move(view));
}

}  // namespace content

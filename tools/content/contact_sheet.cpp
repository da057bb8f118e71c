// One page with every picture of the bundle, scaled to thumbnails, each labelled.
#include <algorithm>
#include <cmath>

#include "bundle.h"
#include "text.h"

namespace content {

namespace {
// Box-filtered reduction to fit a square of `box` pixels; small pictures are enlarged
// by whole steps so that pixels stay sharp.
Image thumbnail(const Image& src, int box) {
  const float k = std::min(static_cast<float>(box) / src.width, static_cast<float>(box) / src.height);
  if (k >= 1) {
    const int step = std::max(1, static_cast<int>(k));
    Image out(src.width * step, src.height * step);
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x) {
        const float* p = src.at(x / step, y / step);
        out.set(x, y, {p[0], p[1], p[2]}, p[3]);
      }
    return out;
  }
  const int w = std::max(1, static_cast<int>(src.width * k)), h = std::max(1, static_cast<int>(src.height * k));
  Image out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int x0 = x * src.width / w, x1 = std::max(x0 + 1, (x + 1) * src.width / w);
      const int y0 = y * src.height / h, y1 = std::max(y0 + 1, (y + 1) * src.height / h);
      float acc[4] = {0, 0, 0, 0};
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 4; ++c) acc[c] += src.at(sx, sy)[c];
      const float n = static_cast<float>((x1 - x0) * (y1 - y0));
      out.set(x, y, {acc[0] / n, acc[1] / n, acc[2] / n}, acc[3] / n);
    }
  return out;
}
}  // namespace

Image contactSheet(const Bundle& bundle) {
  const int box = 256, pad = 12, label = 22, cols = 6;
  const int n = static_cast<int>(bundle.sheet.size());
  const int rows = (n + cols - 1) / cols;
  Image page(cols * (box + pad) + pad, rows * (box + pad + label) + pad, {0.16f, 0.16f, 0.18f});
  Face face("DejaVuSans.ttf");
  for (int i = 0; i < n; ++i) {
    const int cx = pad + (i % cols) * (box + pad), cy = pad + (i / cols) * (box + pad + label);
    const Image thumb = thumbnail(bundle.sheet[i].image, box);
    // A checker board under the picture shows its transparent parts.
    for (int y = 0; y < thumb.height; ++y)
      for (int x = 0; x < thumb.width; ++x)
        page.set(cx + x, cy + y, ((x / 8 + y / 8) % 2) ? Rgb{0.55f, 0.55f, 0.55f} : Rgb{0.7f, 0.7f, 0.7f});
    page.paste(thumb, cx, cy);
    face.draw(page, static_cast<float>(cx), static_cast<float>(cy + box + 16), bundle.sheet[i].label, 13, {0.92f, 0.92f, 0.92f});
  }
  return page;
}

}  // namespace content

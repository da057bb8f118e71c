// A map file's content played: the game starts any custom map it can read, so the rules
// must take whatever the cells and the header hold (headings, colours, kinds, release
// intervals) without reading or writing outside their tables. The raw content is parsed
// as after inflating, then played headless for a few hundred frames with clicks on
// the arrow cells that the input's tail names.
#include "fuzz_support.h"
#include "gameplay/headless.h"
#include "levelfiles/map_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> rest(data, size);
  const std::span<const uint8_t> clicks = fuzz::takePart(rest);
  gameplay::World world;
  levelfiles::parseMapData(rest, world.map);
  gameplay::Events events;
  gameplay::startHeadlessLevel(world, gameplay::HeadlessStart{}, events);
  constexpr int kFps = 35;
  gameplay::runHeadless(world, 700, [&](int frame, const gameplay::World&, gameplay::FrameInput& input) {
    gameplay::fixedRateClock(10000, kFps, frame, input);
    // One click every 20 frames, at the cell the next click byte names.
    const size_t at = size_t(frame / 20);
    if (frame % 20 == 0 && at < clicks.size())
      input.clicks.push_back({clicks[at] % 25, (clicks[at] / 25) % 25, (clicks[at] & 0x80) == 0});
  });
  return 0;
}

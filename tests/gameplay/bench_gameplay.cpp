// Cost of one playing frame's gameplay work with 100 walking convicts.
#include <benchmark/benchmark.h>

#include "gameplay/step.h"

namespace {

// Builds a 25-by-25 world. Walls are the border and every fourth cell (x%4==2 and y%4==2), and the
// rest is floor. An arrow sits where x%6==3 and y%6==3, e.g. (3,3) or (9,9).
gameplay::World crowd() {
  gameplay::World w;
  for (int x = 0; x < levelfiles::kGridSize; ++x)
    for (int y = 0; y < levelfiles::kGridSize; ++y) {
      levelfiles::MapCell& c = w.map.at(x, y);
      c.arrowKind = levelfiles::kNoArrow;
      const bool border = x == 0 || y == 0 || x == 24 || y == 24;
      const bool pillar = x % 4 == 2 && y % 4 == 2;
      c.wall = border || pillar;
      c.floor = !c.wall;
      if (!border && x % 6 == 3 && y % 6 == 3) {
        c.arrow = 1;
        c.arrowKind = 0;
        c.heading = 1;
      }
    }
  w.jailCount = 1;
  w.targetCount = 1000;
  w.nextReleaseMs = UINT32_MAX;
  w.runningFrames = 12;
  w.dyingFrames = 20;
  // x runs over 1..23 and y over 1..22. A try is skipped unless (x,y) and (x,y+1) are both floor.
  // For example, i=1 gives x=2, y=8, and (2,8) is no pillar because 8%4 is 0.
  for (int i = 0; w.convicts.size() < 100; ++i) {
    const int x = 1 + i % 23, y = 1 + (i * 7) % 22;
    if (!w.map.at(x, y).floor || !w.map.at(x, y + 1).floor) continue;
    w.convicts.push_back(gameplay::makeConvict(x, y + 1, x, y, i % 5, (i * 3) % 30));
  }
  return w;
}

void BM_FrameWith100Convicts(benchmark::State& state) {
  gameplay::World w = crowd();
  gameplay::FrameInput input;
  gameplay::FrameResult result;
  input.nowMs = 20000;
  // Each iteration is one frame 14 ms after the last. DoNotOptimize keeps the step's work on the
  // convicts from being dropped.
  for (auto _ : state) {
    gameplay::stepFrame(w, input, result);
    input.nowMs += 14;
    benchmark::DoNotOptimize(w.convicts.data());
  }
  // Read after the last iteration, so it reports the convicts still in the world.
  state.counters["convicts"] = static_cast<double>(w.convicts.size());
}
BENCHMARK(BM_FrameWith100Convicts);

}  // namespace

BENCHMARK_MAIN();

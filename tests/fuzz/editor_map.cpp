// Map files as the editor opens them, and the cell decoding on raw content (which
// random bytes reach without first having to inflate). The jail block is always
// whole afterwards and the settings are entries of their lists.
#include "editor/brushes.h"
#include "editor/map_io.h"
#include "fuzz_support.h"

namespace {

void requireSound(const editor::EditorGrid& grid, const editor::MapSettings& settings) {
  FUZZ_REQUIRE(settings.convictsIndex >= 0 && settings.convictsIndex < editor::kConvictsChoices);
  FUZZ_REQUIRE(settings.speedIndex >= 0 && settings.speedIndex < editor::kSpeedChoices);
  const editor::EditorGrid reset;
  for (int x = 0; x < levelfiles::kGridSize; ++x) {
    for (int y = 0; y < levelfiles::kGridSize; ++y) {
      if (editor::isProtectedCell(x, y))
        FUZZ_REQUIRE(grid.at(x, y) == reset.at(x, y));
      else
        FUZZ_REQUIRE(grid.at(x, y) < editor::kBrushCount);  // a brush of the list
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = fuzz::scratchDir() / "map.lvx";
  if (!fuzz::writeFile(file, {data, size})) return 0;
  editor::EditorGrid grid;
  editor::MapSettings settings;
  std::string error;
  if (editor::loadMap(file.string(), grid, settings, &error)) {
    requireSound(grid, settings);
  } else {
    FUZZ_REQUIRE(!error.empty());
  }

  editor::EditorGrid raw;
  editor::MapSettings rawSettings;
  editor::applyMapContent(data, size, raw, rawSettings);
  requireSound(raw, rawSettings);
  return 0;
}

// The level designers' text maps (korvana-level compile, the content generator).
// A text that parses writes back to a text that parses to the same map.
#include "editor/text_map.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  editor::EditorGrid grid;
  editor::MapSettings settings;
  std::string error;
  if (!editor::parseTextMap(fuzz::text({data, size}), grid, settings, error)) {
    FUZZ_REQUIRE(!error.empty());
    return 0;
  }
  const std::string written = editor::writeTextMap(grid, settings);
  editor::EditorGrid again;
  editor::MapSettings againSettings;
  FUZZ_REQUIRE(editor::parseTextMap(written, again, againSettings, error));
  FUZZ_REQUIRE(again.codes == grid.codes && againSettings == settings);
  return 0;
}

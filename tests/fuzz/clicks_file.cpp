// A clicks file: any bytes are read or refused with the bad line; what is read keeps to
// the grid and the bounds, comes in frame order, and is read back the same once written.
#include "fuzz_support.h"
#include "gameplay/clicks_file.h"
#include "levelfiles/map_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::text({data, size});
  std::vector<gameplay::ReplayClick> clicks;
  gameplay::ClicksError error;
  if (!gameplay::parseClicks(text, clicks, error)) {
    FUZZ_REQUIRE(clicks.empty() && !error.message.empty());
    FUZZ_REQUIRE(error.line >= 1 || size > gameplay::kMaxClicksFileBytes);
    return 0;
  }
  FUZZ_REQUIRE(clicks.size() <= gameplay::kMaxClicksFileClicks);
  for (size_t i = 0; i < clicks.size(); ++i) {
    FUZZ_REQUIRE(levelfiles::inGrid(clicks[i].click.x, clicks[i].click.y));
    FUZZ_REQUIRE(clicks[i].frame <= gameplay::kMaxClicksFrame);
    FUZZ_REQUIRE(i == 0 || clicks[i - 1].frame <= clicks[i].frame);
  }
  std::vector<gameplay::ReplayClick> again;
  FUZZ_REQUIRE(gameplay::parseClicks(gameplay::formatClicks(clicks, "again"), again, error));
  FUZZ_REQUIRE(again.size() == clicks.size());
  for (size_t i = 0; i < clicks.size(); ++i)
    FUZZ_REQUIRE(again[i].frame == clicks[i].frame && again[i].click.x == clicks[i].click.x &&
                 again[i].click.y == clicks[i].click.y && again[i].click.forward == clicks[i].click.forward);
  return 0;
}

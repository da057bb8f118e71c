// The level catalogue: the progress file "level" and the campaign archive as the
// game reads them at start-up, then the reached campaign level loaded, as Play does.
// The input is the progress file (a length byte and that many bytes), then the archive.
#include "fuzz_support.h"
#include "levelfiles/catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> rest(data, size);
  const std::span<const uint8_t> progress = fuzz::takePart(rest);

  levelfiles::LevelCatalogue cat;
  cat.root = fuzz::scratchDir() / "game";
  std::error_code ec;
  std::filesystem::create_directories(cat.root / levelfiles::kLevelsFolder, ec);
  if (!fuzz::writeFile(cat.root / levelfiles::kProgressFile, progress) ||
      !fuzz::writeFile(cat.root / levelfiles::kCampaignArchive, rest))
    return 0;

  levelfiles::countCampaignLevels(cat);
  levelfiles::readProgress(cat);
  FUZZ_REQUIRE(cat.reachedLevel >= 0 && cat.reachedLevel <= cat.campaignCount);
  FUZZ_REQUIRE(cat.campaignList.size() == size_t(cat.reachedLevel > 0 ? cat.reachedLevel : 1));

  levelfiles::MapData map;
  const int level = cat.reachedLevel > 0 ? cat.reachedLevel : 1;
  levelfiles::prepareCampaignLevel(cat, level, map);
  if (level + 1 <= cat.campaignCount) {
    // Winning a level records the next one; reading it back must find it.
    levelfiles::writeProgress(cat, int16_t(level + 1));
    levelfiles::readProgress(cat);
    FUZZ_REQUIRE(cat.reachedLevel == level + 1);
  }
  return 0;
}

#include "shell/level_loading.h"

#include <optional>

#include "levelfiles/map_file.h"

namespace shell {

void loadRequestedLevel(gameplay::World& world, levelfiles::LevelCatalogue& catalogue, common::Log& log,
                        const gameplay::LevelRequest& request, uint32_t nowMs, gameplay::Events& events,
                        std::vector<uint8_t>* mapFile) {
  using Kind = gameplay::LevelRequest::Kind;
  if (request.kind == Kind::None) return;
  // A short map file keeps part of the map before it, so the replay needs that map too.
  std::optional<levelfiles::MapData> previous;
  if (mapFile) previous = world.map;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t>* wanted = mapFile ? &bytes : nullptr;
  bool loaded = false;
  if (request.kind == Kind::Campaign)
    loaded = levelfiles::prepareCampaignLevel(catalogue, request.campaignLevel, world.map, wanted);
  else
    loaded = levelfiles::prepareCustomLevel(catalogue, request.customItem, world.map, log, wanted);
  if (loaded) {
    gameplay::startRequestedLevel(world, request, nowMs, events);
    if (mapFile) *mapFile = levelfiles::standaloneMapFile(*previous, bytes).value_or(bytes);
  } else {
    gameplay::levelMissing(request, events);
  }
  if (request.progressReached > 0) {
    // The newly reached level becomes playable from the new game screen.
    if (request.progressReached <= catalogue.campaignCount)
      levelfiles::writeProgress(catalogue, static_cast<int16_t>(request.progressReached));
    levelfiles::readProgress(catalogue);
  }
}

}  // namespace shell

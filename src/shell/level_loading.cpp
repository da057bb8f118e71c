#include "shell/level_loading.h"

namespace shell {

void loadRequestedLevel(gameplay::World& world, levelfiles::LevelCatalogue& catalogue, common::Log& log,
                        const gameplay::LevelRequest& request, uint32_t nowMs, gameplay::Events& events) {
  using Kind = gameplay::LevelRequest::Kind;
  bool loaded = false;
  if (request.kind == Kind::Campaign)
    loaded = levelfiles::prepareCampaignLevel(catalogue, request.campaignLevel, world.map);
  else if (request.kind == Kind::Custom)
    loaded = levelfiles::prepareCustomLevel(catalogue, request.customItem, world.map, log);
  else
    return;
  if (loaded)
    gameplay::startRequestedLevel(world, request, nowMs, events);
  else
    gameplay::levelMissing(request, events);
  if (request.progressReached > 0) {
    // The newly reached level becomes playable from the new game screen.
    if (request.progressReached <= catalogue.campaignCount)
      levelfiles::writeProgress(catalogue, static_cast<int16_t>(request.progressReached));
    levelfiles::readProgress(catalogue);
  }
}

}  // namespace shell

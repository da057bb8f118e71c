/*
 * Puts a game straight into play on a map held in memory, setting up the world as a custom level
 * with difficulty 3, a zero score and a banner timed from now, then starting the level and
 * switching to the playing state.
 */
#include "play_map.h"

#include "gameplay/level_flow.h"
#include "platform/platform.h"
#include "shell/game.h"

namespace test_support {

void playMap(shell::Game& game, const levelfiles::MapData& map, const std::string& name,
             uint32_t bannerMs) {
  gameplay::World& world = game.world;
  const uint32_t now = platform::ticksMs();
  world.cameraSetting = game.options.cameraSetting;
  world.customMode = 1;
  world.customMarked.clear();
  world.customIndex = 0;
  world.campaignLevel = 0;
  world.score = 0;
  world.difficulty = 3;
  world.bannerUntil = now + bannerMs;
  gameplay::resetLevelView(world);
  world.map = map;
  gameplay::Events events;
  gameplay::startLoadedLevel(world, name, now, events);
  // Clicks queued before this call are dropped, so none of them reach the new level.
  game.pendingClicks.clear();
  game.screenState = shell::kPlaying;
}

}  // namespace test_support

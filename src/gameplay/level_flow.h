#pragma once
// Starting levels, scoring what happens in them, and what follows a won or lost level.
// The flow never touches a file: where a level must be loaded it returns a
// LevelRequest; the caller reads the map into world.map and calls startRequestedLevel,
// or levelMissing when the map cannot be had. What happens to the screens comes back
// as events (LevelStarted, CampaignOver, CustomOver).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gameplay/events.h"
#include "gameplay/world.h"

namespace gameplay {

inline constexpr uint32_t kStartBannerMs = 2000;
inline constexpr uint32_t kEndBannerMs = 3500;

// A map the flow wants in world.map next.
struct LevelRequest {
  enum class Kind : uint8_t { None, Campaign, Custom };
  Kind kind = Kind::None;
  int campaignLevel = 0;   // Campaign: the archive's entry "level<n>"
  std::string customItem;  // Custom: the marked row's text, the map's file name
  // After a won campaign level: the level now reached. The caller records it in the
  // progress file when the archive has that level, then re-reads the progress.
  int progressReached = 0;

  explicit operator bool() const { return kind != Kind::None; }
};

// Before a map is loaded: camera back to the options' distance, and the first release
// due when the banner ends.
void resetLevelView(World& world);
// After the map is in world.map: counters, cars, no convicts, banner text, siren.
void startLoadedLevel(World& world, std::string bannerText, uint32_t nowMs, Events& events);

// The campaign level n (view reset, nothing loaded yet).
LevelRequest campaignLevelRequest(World& world, int n);
// The marked custom map at customIndex; none when the marked maps are used up.
LevelRequest customLevelRequest(World& world);
// The requested map is in world.map: the level starts ("Level <n>", or the file name
// without its extension as the banner).
void startRequestedLevel(World& world, const LevelRequest& request, uint32_t nowMs, Events& events);
// The requested map could not be had: the campaign ends (name entry) or the custom
// sequence ends (custom game screen).
void levelMissing(const LevelRequest& request, Events& events);

// New game screen's Play with the selected row's text ("level<n>"; empty: none selected).
LevelRequest campaignPlay(World& world, std::string_view selectedRow, uint32_t nowMs);
// Custom game screen's Play with the texts of the marked rows, in list order, at the
// difficulty (1..3) the screen's boxes give; hard unless the player chose otherwise.
LevelRequest customPlay(World& world, const std::vector<std::string>& markedRows, uint32_t nowMs,
                        uint8_t difficulty = 3);
// Name entry screen's Back: the current campaign level again, at its starting score.
LevelRequest backToLevel(World& world, uint32_t nowMs);
// A restart during play: the level in play again (campaign or custom), at the score it
// started with; its start seeds a fresh release order from the clock.
LevelRequest restartLevel(World& world, uint32_t nowMs);

enum class LevelEnd { None, Won, Lost };

// Scores the faded convicts and runs the level-end tests. On an ending it sets the
// banner time, empties the convicts and (lost) takes the penalty, but starts nothing.
LevelEnd scoreConvicts(World& world, uint32_t nowMs, Events& events);
// What follows an ended level: the next map to load, or (custom game) the end of the
// sequence as an event.
LevelRequest afterLevelEnd(World& world, LevelEnd end, Events& events);

}  // namespace gameplay

#pragma once
// Starting levels, scoring what happens in them, and what follows a won or lost level.
// The menus' play actions and the playing frame's end-of-frame pass call these; the
// screen to enter, the siren and the banner come back as events.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/log.h"
#include "gameplay/events.h"
#include "gameplay/world.h"
#include "levelfiles/catalogue.h"

namespace gameplay {

inline constexpr int kStatePlaying = 1;
inline constexpr int kStateCustomGame = 3;
inline constexpr int kStateNameEntry = 8;
inline constexpr uint32_t kStartBannerMs = 2000;
inline constexpr uint32_t kEndBannerMs = 3500;

// Before a map is loaded: camera back to the options' distance, and the first release
// due when the banner ends.
void resetLevelView(World& world);
// After the map is in world.map: counters, cars, no convicts, banner text, siren.
void startLoadedLevel(World& world, std::string bannerText, uint32_t nowMs, Events& events);

// Campaign level n from the archive; on failure enters the name entry screen.
bool startCampaignLevel(World& world, const levelfiles::LevelCatalogue& cat, int n, uint32_t nowMs,
                        Events& events);
// The marked custom map at customIndex; false when there is none or it is missing.
bool startCustomLevel(World& world, const levelfiles::LevelCatalogue& cat, common::Log& log,
                      uint32_t nowMs, Events& events);

// New game screen's Play with the selected row's text ("level<n>"; empty: none selected).
void campaignPlay(World& world, const levelfiles::LevelCatalogue& cat, std::string_view selectedRow,
                  uint32_t nowMs, Events& events);
// Custom game screen's Play with the texts of the marked rows, in list order.
void customPlay(World& world, const levelfiles::LevelCatalogue& cat, common::Log& log,
                const std::vector<std::string>& markedRows, uint32_t nowMs, Events& events);
// Name entry screen's Back: the current campaign level again, at its starting score.
void backToLevel(World& world, const levelfiles::LevelCatalogue& cat, uint32_t nowMs, Events& events);

enum class LevelEnd { None, Won, Lost };

// Scores the faded convicts and runs the level-end tests. On an ending it sets the
// banner time, empties the convicts and (lost) takes the penalty, but starts nothing.
LevelEnd scoreConvicts(World& world, uint32_t nowMs, Events& events);
// The playing frame's last step: scoreConvicts, then the next level or screen.
void endOfFramePass(World& world, levelfiles::LevelCatalogue& cat, common::Log& log, uint32_t nowMs,
                    Events& events);

}  // namespace gameplay

#pragma once
// What the level lists show beside a level's name: the campaign's won marks and bests
// from the player's records, and which row the new game screen opens on.
#include <cstdint>
#include <string>

#include "menu/widgets.h"
#include "shell/player_records.h"

namespace shell {

// The level number of a campaign row's text ("level<n>..."), 0 when it has none.
int campaignLevelOfRow(const std::string& rowText);
// The right-hand text of a level's row: the won mark, the best score and the fewest
// clicks of a won run; empty for a level never played to a score.
std::string bestText(const LevelBest& best);
// Puts each campaign row's bests from records into the list.
void showCampaignBests(menu::ListBox& list, const PlayerRecords& records);
// The row the new game screen selects: the first level the records do not mark won;
// without any records, the level the progress file reached. -1 for an empty list.
int firstUnwonRow(const menu::ListBox& list, const PlayerRecords& records, int reachedLevel);

}  // namespace shell

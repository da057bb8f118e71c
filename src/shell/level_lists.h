#pragma once
// What the level lists show beside a level's name: the campaign's won marks and bests
// from the player's records, and which row the new game screen opens on.
#include <cstdint>
#include <string>

#include <filesystem>

#include "levelfiles/catalogue.h"
#include "menu/widgets.h"
#include "shell/player_records.h"

namespace shell {

// What the custom list shows of a map: its stored title (else the file name without its
// extension) and how many convicts its jail holds.
struct CustomMapInfo {
  std::string title;
  int convicts = 0;
  bool readable = false;  // the map loads
};
CustomMapInfo readCustomMapInfo(const std::filesystem::path& file);
// Where the custom list's row item lies: the player's levels/ first, then the data's.
std::filesystem::path customMapPath(const levelfiles::LevelCatalogue& catalogue, const std::string& item);
// "1 convict", "12 convicts"; "unreadable" for a map that does not load.
std::string convictsText(const CustomMapInfo& info);
// Titles and convict counts into the custom list's rows.
void showCustomMapInfo(menu::ListBox& list, const levelfiles::LevelCatalogue& catalogue);
// The custom list's rows: the catalogue's maps with their titles and convict counts.
void fillCustomRows(menu::ListBox& list, const levelfiles::LevelCatalogue& catalogue);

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

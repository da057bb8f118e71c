/*
 * Builds the texts the level lists show beside each row. Custom rows get a title and a convict
 * count read from their map file, looked up in the player's levels folder before the data's.
 * Campaign rows get the won mark, best score and fewest clicks from the player's records, keyed by
 * the level number parsed from the row text. firstUnwonRow uses the same parsing to pick the row
 * the new game screen opens on.
 */
#include "shell/level_lists.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "levelfiles/map_file.h"
#include "levelfiles/map_meta.h"

namespace shell {

CustomMapInfo readCustomMapInfo(const std::filesystem::path& file) {
  CustomMapInfo info;
  std::string name = file.filename().string();
  // Only a lower-case or an all-upper-case ".lvx" is stripped, and only when a name precedes it;
  // ".Lvx" stays in the title.
  if (name.size() > 4 && (name.substr(name.size() - 4) == ".lvx" || name.substr(name.size() - 4) == ".LVX"))
    name.resize(name.size() - 4);
  info.title = name;
  // A stored title replaces the file name only when it is non-empty. A map that does not load
  // keeps readable false and 0 convicts.
  if (const auto meta = levelfiles::readMapMetaFile(file); meta && !meta->title.empty()) info.title = meta->title;
  levelfiles::MapData map;
  if (levelfiles::loadLevelMap(file, map)) {
    info.readable = true;
    int cars = 0;
    // Car cells count only when their colour is below 5. The total is convictsPerCar (a negative
    // value counts as 0) times the cars: 3 per car with 2 cars gives 6.
    for (const levelfiles::MapCell& cell : map.cells) cars += cell.car && cell.colour < 5 ? 1 : 0;
    info.convicts = std::max(0, map.convictsPerCar) * cars;
  }
  return info;
}

std::filesystem::path customMapPath(const levelfiles::LevelCatalogue& catalogue, const std::string& item) {
  std::error_code ec;
  const std::filesystem::path own = catalogue.root / levelfiles::kLevelsFolder / item;
  // The error_code overload makes a missing or unreachable file return false rather than throw, so
  // the data folder's copy is tried next.
  if (std::filesystem::is_regular_file(own, ec)) return own;
  return catalogue.dataFolder() / levelfiles::kLevelsFolder / item;
}

std::string convictsText(const CustomMapInfo& info) {
  if (!info.readable) return "unreadable";
  return std::to_string(info.convicts) + (info.convicts == 1 ? " convict" : " convicts");
}

void showCustomMapInfo(menu::ListBox& list, const levelfiles::LevelCatalogue& catalogue) {
  for (menu::ListItem& item : list.items) {
    const CustomMapInfo info = readCustomMapInfo(customMapPath(catalogue, item.text));
    item.shown = info.title;
    item.right = convictsText(info);
  }
}

void fillCustomRows(menu::ListBox& list, const levelfiles::LevelCatalogue& catalogue) {
  list.clearItems();
  for (const std::string& name : catalogue.customList) list.addItem(name);
  showCustomMapInfo(list, catalogue);
}

int campaignLevelOfRow(const std::string& rowText) {
  int n = 0;
  // "level12" gives 12. "level0", a negative number or text not starting with "level" gives 0, and
  // anything after the digits is ignored.
  if (std::sscanf(rowText.c_str(), "level%d", &n) != 1 || n < 1) return 0;
  return n;
}

std::string bestText(const LevelBest& best) {
  // A level neither won nor scored shows nothing; a lost level with a score shows the score alone.
  if (!best.won && best.bestScore == 0) return {};
  std::string out = best.won ? std::string(1, menu::kMarkCharacter) + " " : std::string();
  out += std::to_string(best.bestScore);
  // The click count is added only for a won level with a non-negative count: won, 1500 and 7
  // clicks give the mark, then " 1500  7 clicks".
  if (best.won && best.fewestClicks >= 0)
    out += "  " + std::to_string(best.fewestClicks) + (best.fewestClicks == 1 ? " click" : " clicks");
  return out;
}

void showCampaignBests(menu::ListBox& list, const PlayerRecords& records) {
  for (menu::ListItem& item : list.items) {
    const auto found = records.campaign.find(campaignLevelOfRow(item.text));
    item.right = found == records.campaign.end() ? std::string() : bestText(found->second);
  }
}

int firstUnwonRow(const menu::ListBox& list, const PlayerRecords& records, int reachedLevel) {
  const int rows = static_cast<int>(list.items.size());
  if (rows == 0) return -1;
  // reachedLevel is clamped into the list: 0 opens row 0, and 50 with 20 rows opens row 19.
  const int reachedRow = std::clamp(reachedLevel, 1, rows) - 1;
  if (records.campaign.empty()) return reachedRow;
  for (int row = 0; row < rows; ++row) {
    const auto found = records.campaign.find(campaignLevelOfRow(list.items[static_cast<size_t>(row)].text));
    // A row with no level number is looked up as level 0, so it counts as unwon unless the records
    // hold a won level 0.
    if (found == records.campaign.end() || !found->second.won) return row;
  }
  return reachedRow;  // every level won: the last one reached
}

}  // namespace shell

#include "shell/level_lists.h"

#include <algorithm>
#include <cstdio>

namespace shell {

int campaignLevelOfRow(const std::string& rowText) {
  int n = 0;
  if (std::sscanf(rowText.c_str(), "level%d", &n) != 1 || n < 1) return 0;
  return n;
}

std::string bestText(const LevelBest& best) {
  if (!best.won && best.bestScore == 0) return {};
  std::string out = best.won ? std::string(1, menu::kMarkCharacter) + " " : std::string();
  out += std::to_string(best.bestScore);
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
  const int reachedRow = std::clamp(reachedLevel, 1, rows) - 1;
  if (records.campaign.empty()) return reachedRow;
  for (int row = 0; row < rows; ++row) {
    const auto found = records.campaign.find(campaignLevelOfRow(list.items[static_cast<size_t>(row)].text));
    if (found == records.campaign.end() || !found->second.won) return row;
  }
  return reachedRow;  // every level won: the last one reached
}

}  // namespace shell

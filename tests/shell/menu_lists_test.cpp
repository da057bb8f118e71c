#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/level_lists.h"

namespace {

menu::ListBox campaignList(int levels) {
  menu::ListBox list(292, 250, 1.0f, 20, 38, menu::FontRef{}, 1, 0, false);
  for (int n = 1; n <= levels; ++n) list.addItem("level" + std::to_string(n) + "  Name " + std::to_string(n));
  return list;
}

const std::string kMark(1, menu::kMarkCharacter);

TEST(CampaignList, RowsShowTheWonMarkAndTheBests) {
  shell::PlayerRecords records;
  records.campaign[1] = {true, 4800, 23, 61000};
  records.campaign[2] = {false, 350, -1, 0};  // played, never won: the score alone
  records.campaign[3] = {true, 900, 1, 5000};
  records.campaign[9] = {true, 1, 1, 1};      // not on the list
  menu::ListBox list = campaignList(4);
  shell::showCampaignBests(list, records);
  EXPECT_EQ(list.items[0].right, kMark + " 4800  23 clicks");
  EXPECT_EQ(list.items[1].right, "350");
  EXPECT_EQ(list.items[2].right, kMark + " 900  1 click");
  EXPECT_EQ(list.items[3].right, "");
  EXPECT_EQ(list.items[0].text, "level1  Name 1");  // Play still reads the level from the text
}

TEST(CampaignList, OpensOnTheFirstLevelNotWon) {
  const struct {
    std::vector<int> won;
    int reached, levels, row;
  } kCases[] = {
      {{}, 1, 1, 0},          // a first start: level 1
      {{}, 3, 3, 2},          // no records (an older player): the level the progress reached
      {{}, 9, 3, 2},          // a progress beyond the list
      {{1}, 3, 3, 1},
      {{1, 2, 3}, 3, 3, 2},   // all won: the last one
      {{1, 3}, 3, 3, 1},      // a gap: the level left behind
      {{}, 0, 0, -1},         // nothing to choose
  };
  for (const auto& c : kCases) {
    shell::PlayerRecords records;
    for (int n : c.won) records.campaign[n] = {true, 100, 3, 1000};
    EXPECT_EQ(shell::firstUnwonRow(campaignList(c.levels), records, c.reached), c.row)
        << "reached " << c.reached << ", " << c.won.size() << " won";
  }
}

}  // namespace

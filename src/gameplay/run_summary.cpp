/*
 * Turns a run's figures into the lines the player reads: a time cut down to tenths, the reason a
 * level was lost, and a lost level's score line.
 */
#include "gameplay/run_summary.h"

#include <algorithm>
#include <cstdio>

namespace gameplay {

std::string runTimeText(uint32_t ms) {
  // Tenths are cut, not rounded: 28 799 ms gives 287 tenths, so 287/600 = 0, 287/10 % 60 = 28 and
  // 287 % 10 = 7, shown as "0:28.7".
  const uint32_t tenths = ms / 100;
  char text[32];
  std::snprintf(text, sizeof text, "%u:%02u.%u", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

std::string lossReason(int needed, int escaped, int convicts, int stillOut) {
  // The shot count is whatever is left over, held at 0 when the counts don't add up.
  const int shot = std::max(0, convicts - escaped - stillOut);
  return std::to_string(needed) + " needed; " + std::to_string(escaped) + " escaped, " + std::to_string(shot) +
         " shot, " + std::to_string(stillOut) + " still out: at most " + std::to_string(escaped + stillOut) +
         " can escape";
}

std::string lostScoreLine(int32_t levelScore, int32_t total) {
  std::string line = "Lost: " + std::to_string(levelScore);
  if (total <= 0) return line + ", the run's total can't go below 0";
  return line + ", the run's total is " + std::to_string(total);
}

}  // namespace gameplay

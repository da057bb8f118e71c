#pragma once
// How a run is told to the player, in the same words on every screen: the game's panel
// and lists, the records file and the web host's pages all take these.
#include <cstdint>
#include <string>

namespace gameplay {

// A run's time as every screen shows it: minutes, seconds and tenths ("0:28.7"), the
// tenths cut (never rounded up, so a time shown is never more than the run took).
std::string runTimeText(uint32_t ms);

// Why a lost level was lost, in one line: "3 needed; 1 escaped, 2 shot, 1 still out: at
// most 2 can escape". A lost level has let every convict out, so those neither escaped
// nor still walking were shot.
std::string lossReason(int needed, int escaped, int convicts, int stillOut);

// A lost level's score line as the rule it follows: "Lost: -850, the run's total can't
// go below 0" when the total stands at 0, else "Lost: -850, the run's total is 1200".
std::string lostScoreLine(int32_t levelScore, int32_t total);

}  // namespace gameplay

#pragma once
// What the Replays screen keeps: its rows and widgets. Part of shell::Game; no module's
// header.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "gameplay/replay.h"
#include "menu/widgets.h"

namespace shell {

// One file of the replays folder as the screen lists it.
struct ReplayListing {
  std::filesystem::path path;
  std::string file;
  std::time_t when = 0;  // the file's modification time
  std::filesystem::file_time_type stamp{};  // the same, whole: the order of runs in one second
  bool damaged = false;
  std::string reason;    // why it is damaged
  std::string level;     // the level's banner text
  gameplay::ReplayEnd end = gameplay::ReplayEnd::Left;
  int32_t score = 0;
  uint64_t lengthMs = 0;
};

struct ReplaysScreen {
  bool built = false;
  std::vector<ReplayListing> rows;
  menu::ListBox list;
  menu::Button watch, remove, back, label, yes, no;
  bool confirming = false;  // Delete asked: Yes or No
  std::string notice;       // what the last action could not do
};

}  // namespace shell

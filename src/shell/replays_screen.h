#pragma once
// The Replays screen: the player's replays newest first with their level, date, result,
// score and length; Watch opens the viewer on one, Delete removes one after asking.
// A file that is no replay the game can play is listed as damaged with the reason.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "gameplay/replay.h"
#include "menu/widgets.h"

namespace shell {

struct Game;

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

// The replays (*.kvr) of folder, newest first (modification time, then name); every file
// is read bounded, and one that does not decode is listed damaged.
std::vector<ReplayListing> listReplayFolder(const std::filesystem::path& folder);
// A row's text: level, date and time, result, score, length; or the file and its damage.
std::string listingText(const ReplayListing& listing);

struct ReplaysScreen {
  bool built = false;
  std::vector<ReplayListing> rows;
  menu::ListBox list;
  menu::Button watch, remove, back, label, yes, no;
  bool confirming = false;  // Delete asked: Yes or No
  std::string notice;       // what the last action could not do
};

// Entry from the main menu: the folder is read again, the newest row selected.
void openReplaysScreen(Game& game);
void drawReplaysScreen(Game& game);
void clickReplaysScreen(Game& game);
// Up/Down/Page/Home/End, Enter watches, Delete asks, Y/N or Enter/Escape answer.
// True when the key was the screen's (Escape only while asking).
bool replaysScreenKey(Game& game, int key, bool repeat);

}  // namespace shell

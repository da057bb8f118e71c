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
#include "shell/replays_screen_state.h"
#include "shell/screen.h"

namespace shell {

struct Game;

// The replays (*.kvr) of folder, newest first (modification time, then name); every file
// is read bounded, and one that does not decode is listed damaged.
std::vector<ReplayListing> listReplayFolder(const std::filesystem::path& folder);
// A row's text: level, date and time, result, score, length; or the file and its damage.
std::string listingText(const ReplayListing& listing);

extern const Screen kReplaysRow;

// Entry from the main menu: the folder is read again, the newest row selected.
void openReplaysScreen(Game& game);
void drawReplaysScreen(Game& game);
void clickReplaysScreen(Game& game);
// Up/Down/Page/Home/End, Enter watches, Delete asks, Y/N or Enter/Escape answer.
// True when the key was the screen's (Escape only while asking).
bool replaysScreenKey(Game& game, int key, bool repeat);

}  // namespace shell

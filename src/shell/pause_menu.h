#pragma once
// The pause menu: ESC while playing holds the level still under a small menu (Resume,
// Restart level, Options, End run, and the pointers of the first levels on or off).
// End run in a campaign asks first, then goes to the name entry with the level's
// recording still open: the name entry's Back comes back to the paused level, and only
// Send or Menu end the run for good.
#include <string>

namespace shell {

struct Game;

// "End this run? Your score of N goes to the name entry".
std::string endRunQuestion(int score);

void openPauseMenu(Game& game);
void drawPauseMenu(Game& game);
bool pauseMenuKey(Game& game, int key);
void pauseMenuClick(Game& game);

// The name entry's Back: to the paused level or the results panel it came from; false
// when it came from neither (the campaign ran out of levels).
bool backFromNameEntry(Game& game);
// Send or Menu on the name entry: the run ends for good (its last recording is kept).
void endRunForGood(Game& game);

}  // namespace shell

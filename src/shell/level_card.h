#pragma once
// The level card: before a level starts, its number and title, its goal in words and
// the hint its map carries, over the first frame. The game clock stands still while it
// shows, so the banner and the first release follow it; the first click or key, or a
// few seconds, take it away.
#include <string>

namespace shell {

struct Game;

inline constexpr uint32_t kLevelCardMs = 8000;

// "Get 3 of 4 convicts to the car of their colour".
std::string goalText(int needed, int convicts);

// A level has started: what the overlays know of it, and (not while a replay is
// watched) its card.
void levelStartedForOverlays(Game& game);
void closeLevelCard(Game& game);
void drawLevelCard(Game& game);
// The card itself, for the level run noted last; the replay viewer shows it too, without
// the line that asks for a click or key (inPlay false).
void drawLevelCardPanel(Game& game, bool inPlay = true);

}  // namespace shell

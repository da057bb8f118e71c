#pragma once
// The custom game screen's Online tab: the web host's published maps listed off the frame,
// a map downloaded into the player's levels folder and then found, selected and marked in
// My maps. The client's answers come back through applyMapListEvent / applyMapFileEvent.
#include <string>
#include <string_view>

namespace online { struct ClientEvent; }

namespace shell {

struct Game;

// The tab opens: the host's list asked for (once at a time); with no web host the tab says
// so instead.
void openOnlineList(Game& game);
// Enter or a double-click on an Online row: its map fetched (once at a time).
void downloadSelectedOnlineMap(Game& game);
void applyMapListEvent(Game& game, const online::ClientEvent& e);
void applyMapFileEvent(Game& game, const online::ClientEvent& e);
// Whether the map of digest is published on the web host, as far as the game knows (the
// Online list, this session's downloads and the player's note of earlier ones).
bool mapIsPublished(Game& game, const std::string& digest);
// The custom list's rows again from the levels folders, as at start-up.
void rescanCustomMaps(Game& game);

// A published text as the menu fonts draw it: ASCII kept, every other character '?'.
std::string menuText(std::string_view utf8);

}  // namespace shell

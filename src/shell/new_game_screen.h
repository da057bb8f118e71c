#pragma once
// The new game screen: the campaign's levels with the player's bests, opening on the
// first level not won, the difficulty, Play and Back.
#include "shell/screen.h"

namespace shell {

struct Game;

extern const Screen kNewGameRow;

// The main menu's New Game: the difficulty from the ticked box, the default row.
void openNewGameScreen(Game& game);
void buildNewGameScreen(Game& game);
// The campaign list follows the catalogue, which the level flow re-reads after a won level.
void syncCampaignList(Game& game);
// The new game screen opens on the first level not yet won, each row with its bests.
void selectDefaultCampaignRow(Game& game);
// Play, Enter and a double-click: the selected campaign level.
void playSelectedCampaignLevel(Game& game);

}  // namespace shell

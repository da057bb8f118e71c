#pragma once
// The name entry: after a campaign game, or End run, the score and a field for the
// player's name; Send puts the score on the online top ten, Menu ends the run, Back goes
// back to the paused level or the results panel it came from.
#include "shell/screen.h"

namespace shell {

struct Game;

extern const Screen kNameEntryRow;

void buildNameEntryScreen(Game& game);
// The name field starts with the stored player name.
void fillNameField(Game& game);
// A key in the name field, before the screen's own keys.
void nameFieldKeyDown(Game& game, int virtualKey);

}  // namespace shell

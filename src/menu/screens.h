#pragma once
// The widgets of the six menu screens. What they draw, which of them answer a click
// and what their buttons do is the shell's (shell/screens.h).
#include <cstdint>
#include <string>
#include <vector>

#include "menu/widgets.h"

namespace menu {

// User value of the check boxes: the click sound.
inline constexpr int32_t kCheckboxClickSound = 1;

// Every widget of every screen; built once at start-up and kept for the run.
struct MenuScreens {
  FontRef buttonFont;  // font4, size 5
  FontRef listFont;    // font2
  FontRef numberFont;  // font3

  // main menu (state 0)
  Button newGame, customGame, options, highscore, update, exit;
  Button replays;

  // new game screen (state 2)
  ListBox campaignList;
  Button newGameBack, newGamePlay, newGameLabel;
  CheckBox difficultyBoxes[3];

  // custom game screen (state 3)
  ListBox customList;
  Button customBack, customPlay;
  CheckBox customDifficultyBoxes[3];  // hard ticked: custom runs play as they always did
  // The two tabs over the list: the levels folder's maps, or the web host's published ones
  // (onlineList, in the same place).
  Button customLocalTab, customOnlineTab;
  ListBox onlineList;
  bool customOnline = false;  // the Online tab shows

  // options screen (state 4)
  CheckBox musicBox, soundBox, particlesBox;
  ListBox resolutionList, cameraList;
  Button optionsBack, optionsSet, resolutionLabel, cameraLabel;

  // highscore screen (state 6)
  Button highscoreBack, highscoreLabel;

  // name entry screen (state 8)
  TextEntry nameField;
  Button nameBack, nameSend, nameMenu;
  // What the last Send on this screen said while the screen stayed (an empty name).
  std::string nameNote;

  // The main menu button the keyboard has chosen (Up/Down), -1 before the first key.
  int mainFocus = -1;

  // The campaign list as last taken from the catalogue.
  std::vector<std::string> campaignShown;
  uint32_t campaignShownFill = 0;
};

}  // namespace menu

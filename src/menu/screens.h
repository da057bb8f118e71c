#pragma once
// The six menu screens: their widgets, what each draws every frame, which
// widgets answer a left-button release, and what the buttons do.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "menu/widgets.h"

namespace shell { struct Game; }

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

  // new game screen (state 2)
  ListBox campaignList;
  Button newGameBack, newGamePlay, newGameLabel;
  CheckBox difficultyBoxes[3];

  // custom game screen (state 3)
  ListBox customList;
  Button customBack, customPlay, customLabel;

  // options screen (state 4)
  CheckBox musicBox, soundBox, particlesBox;
  ListBox resolutionList, cameraList;
  Button optionsBack, optionsSet, resolutionLabel, cameraLabel;

  // highscore screen (state 6)
  Button highscoreBack;

  // name entry screen (state 8)
  TextEntry nameField;
  Button nameBack, nameSend, nameMenu;

  // The campaign list as last taken from the catalogue.
  std::vector<std::string> campaignShown;
  uint32_t campaignShownFill = 0;
};

// One line of the highscore table.
struct ScoreLine {
  int32_t score = 0;
  std::string name;
};

// The widgets' view of the game's input, window size and clock.
WidgetContext widgetContext(shell::Game& game);

// Start-up: builds every widget with its handler, ticks "normal", difficulty 2, camera items.
void buildScreens(shell::Game& game);
// Start-up, after the catalogue is read: the campaign and custom lists.
void fillLevelLists(shell::Game& game);
// Start-up, last: the resolution list from the display modes.
void fillResolutionList(shell::Game& game);
// The name field starts with the stored player name.
void fillNameField(shell::Game& game);

// The current screen's widgets in their per-frame order, then the cursor.
void drawScreen(shell::Game& game, const std::vector<ScoreLine>& highscores);
// Left-button release: the current screen's widgets in their order.
void clickScreen(shell::Game& game);
// Key-down in the name entry screen.
void nameFieldKeyDown(shell::Game& game, int virtualKey);

// Options button: the option widgets from the stored options.
void loadOptionWidgets(shell::Game& game);
// Set button: the options screen's choices into the running game, then saved.
void applyOptions(shell::Game& game);

}  // namespace menu

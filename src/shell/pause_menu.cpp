/*
 * Builds the pause overlay's five-button menu and its end-run confirmation, draws them, and routes
 * keys and clicks to their actions. Drawing and clicking both rebuild the button lists, so what is
 * drawn and what is hit share one geometry. overlays.selected is the keyboard choice, an index
 * into whichever list is showing. Confirming the end leaves the Pause overlay recorded as shown
 * and marks the name entry as coming from the pause menu. backFromNameEntry uses that mark to
 * return to the paused level, and endRunForGood clears it.
 */
#include "shell/pause_menu.h"

#include <cstdio>
#include <vector>

#include "platform/platform.h"
#include "render/overlay_draw.h"
#include "render/font.h"
#include "shell/game.h"
#include "shell/screen.h"
#include "shell/play_rules.h"
#include "shell/overlay_parts.h"
#include "shell/replays.h"
#include "shell/replay_viewer.h"
#include "shell/take_over.h"
#include "shell/options_screen.h"

namespace shell {

std::string endRunQuestion(int score) {
  char text[96];
  // snprintf truncates to the 96-byte buffer, which holds this sentence with any int score.
  std::snprintf(text, sizeof text, "End this run? Your score of %d goes to the name entry", score);
  return text;
}

namespace {

// The enum order is the order of the labels and of the buttons; kItemCount sizes the label array
// and the wrap of the keyboard choice.
enum Item { kResume, kRestart, kOptions, kEndRun, kPointers, kItemCount };

std::vector<OverlayButton> menuButtons(const Game& game) {
  std::vector<OverlayButton> out;
  const char* labels[kItemCount] = {"Resume", "Restart level", "Options", "End run",
                                    game.records.tutorialOff ? "Pointers: off" : "Pointers: on"};
  // The buttons are stacked 52 apart from y 262, so the last one (index 4) is at y 470. At x 412
  // and 200 wide, they are centred on 512.
  for (int i = 0; i < kItemCount; ++i) out.push_back({412, 262 + 52 * i, 200, 40, labels[i]});
  return out;
}

std::vector<OverlayButton> confirmButtons() {
  // Index 0 is End run; confirm treats only index 0 as ending the run.
  return {{302, 420, 190, 40, "End run"}, {532, 420, 190, 40, "Keep playing"}};
}

void endRun(Game& game) {
  if (standAloneRun(game)) {
    // A run taken over from a replay file ends at once, with no score to enter.
    showOverlay(game, PlayOverlay::None);
    leavePlay(game);
    leaveStandAloneRun(game);
    return;
  }
  if (!game.world.customMode) {
    showOverlay(game, PlayOverlay::ConfirmEnd);
    // Index 1 is Keep playing.
    game.overlays.selected = 1;  // Enter keeps playing unless the player chooses
    return;
  }
  // A custom run ends at once, as ESC always ended it.
  showOverlay(game, PlayOverlay::None);
  leavePlay(game);
  endRecordedRun(game);
  // With a map file named, the run goes to exitAction; otherwise it goes to the custom game
  // screen.
  if (!game.mapFile.empty()) exitAction(game);
  else goToScreen(game, kCustomGameScreen);
}

void activate(Game& game, int item) {
  switch (item) {
    case kResume:
      showOverlay(game, PlayOverlay::None);
      break;
    case kRestart:
      showOverlay(game, PlayOverlay::None);
      // restartLevel runs only when takeOverAgain returns false.
      if (!takeOverAgain(game)) restartLevel(game);
      break;
    case kOptions:
      // The flag is set before leaving so that optionsReturnScreen sends Back and Set to kPlaying.
      game.overlays.optionsFromPause = true;
      loadOptionWidgets(game);
      goToScreen(game, kOptionsScreen);
      break;
    case kEndRun:
      endRun(game);
      break;
    case kPointers:
      // Turning the pointers off hides those showing at once; turning them on shows none here. A
      // failed save only logs, and the toggle stays in memory.
      game.records.tutorialOff = !game.records.tutorialOff;
      if (game.records.tutorialOff) game.overlays.tutorialShowing = false;
      if (!savePlayerRecords(kRecordsFile, game.records))
        game.log.logWarning("Player records not saved in %s", kRecordsFile);
      break;
    default:
      break;
  }
}

void confirm(Game& game, bool end) {
  if (!end) {
    // Keep playing returns to the pause menu with End run highlighted.
    showOverlay(game, PlayOverlay::Pause);
    game.overlays.selected = kEndRun;
    return;
  }
  // shown is set directly, not through showOverlay, so the clock stays held.
  game.overlays.shown = PlayOverlay::Pause;  // what Back comes back to; the clock stays held
  game.overlays.nameEntryFrom = NameEntryFrom::PauseMenu;
  game.overlays.nameEntryFor = NameEntryFor::Score;
  goToScreen(game, kNameEntryScreen);
}

}  // namespace

void openPauseMenu(Game& game) { showOverlay(game, PlayOverlay::Pause); }

void drawPauseMenu(Game& game) {
  int vx = 0, vy = 0;
  virtualPointer(game, vx, vy);
  const render::BitmapFont& text = game.fonts.font2;
  if (game.overlays.shown == PlayOverlay::ConfirmEnd) {
    // The confirmation draws the current world score into its panel.
    render::drawPanel(232, 300, 792, 490);
    drawCentred(text, 512, 340, "End this run?", 1.0f);
    char line[96];
    std::snprintf(line, sizeof line, "Your score of %d goes to the name entry", game.world.score);
    drawCentred(text, 512, 372, line, 1.0f);
    const auto list = confirmButtons();
    for (size_t i = 0; i < list.size(); ++i)
      drawButton(text, list[i], list[i].contains(vx, vy) || int(i) == game.overlays.selected);
    return;
  }
  render::drawPanel(372, 190, 652, 530);
  drawCentred(game.fonts.font, 512, 208, "Paused", 2.0f);
  const auto list = menuButtons(game);
  for (size_t i = 0; i < list.size(); ++i)
    drawButton(text, list[i], list[i].contains(vx, vy) || int(i) == game.overlays.selected);
}

bool pauseMenuKey(Game& game, int key) {
  PlayOverlays& o = game.overlays;
  const bool confirming = o.shown == PlayOverlay::ConfirmEnd;
  // The wrap count follows the list showing: 2 buttons in the confirmation, 5 in the menu.
  const int count = confirming ? 2 : kItemCount;
  switch (key) {
    case platform::vk::Escape:
      if (confirming) confirm(game, false);
      else showOverlay(game, PlayOverlay::None);
      return true;
    case platform::vk::Up:
    case platform::vk::Left:
      // Adding count - 1 keeps the value non-negative; with 5 items, 0 becomes 4.
      o.selected = (o.selected + count - 1) % count;
      return true;
    case platform::vk::Down:
    case platform::vk::Right:
    case platform::vk::Tab:
      o.selected = (o.selected + 1) % count;
      return true;
    case platform::vk::Return:
    case platform::vk::Space:
      if (confirming) confirm(game, o.selected == 0);
      else activate(game, o.selected);
      return true;
    default:
      // Every key is consumed while paused, so none reaches the level.
      return true;  // the level stands still: its keys wait
  }
}

void pauseMenuClick(Game& game) {
  int vx = 0, vy = 0;
  virtualPointer(game, vx, vy);
  if (game.overlays.shown == PlayOverlay::ConfirmEnd) {
    const auto list = confirmButtons();
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].contains(vx, vy)) confirm(game, i == 0);
    return;
  }
  const auto list = menuButtons(game);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].contains(vx, vy)) {
      activate(game, int(i));
      return;
    }
}

bool backFromNameEntry(Game& game) {
  PlayOverlays& o = game.overlays;
  // Nothing means neither the pause menu nor the results panel opened the name entry.
  if (o.nameEntryFrom == NameEntryFrom::Nothing) return false;
  o.nameEntryFrom = NameEntryFrom::Nothing;
  goToScreen(game, kPlaying);
  // Invalidating the hover makes the arrow under the pointer be picked again on the next frame.
  game.hover.valid = false;
  return true;
}

void endRunForGood(Game& game) {
  PlayOverlays& o = game.overlays;
  o.nameEntryFrom = NameEntryFrom::Nothing;
  // showOverlay runs only when an overlay is up, releasing the clock the pause held.
  if (o.shown != PlayOverlay::None) showOverlay(game, PlayOverlay::None);
  leavePlay(game);
  endRecordedRun(game);
}


}  // namespace shell

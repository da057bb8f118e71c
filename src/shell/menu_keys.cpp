/*
 * Passes a menu key-down to the handler of the current screen and reports whether the menu used
 * it. menuKeyDown gives the replays screen every key, repeats included. On other screens it drops
 * repeated keys that are not list moves, then dispatches by screenState. The main menu moves a
 * focus over mainMenuButtons. The level lists navigate, step the difficulty boxes and mark rows,
 * the options toggle boxes and step lists, and the highscore and name screens answer only to
 * Enter. All of these act through the same onClick handlers and list objects the pointer uses.
 */
#include "shell/menu_keys.h"

#include <array>
#include <optional>

#include "menu/screen_rules.h"
#include "platform/platform.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/replays_screen.h"
#include "shell/screens.h"

namespace shell {
namespace {

namespace vk = platform::vk;

// Letters map by offset from LetterA, so 'P' gives LetterA + 15.
constexpr int letterKey(char c) { return vk::LetterA + (c - 'A'); }

std::optional<menu::ListKey> listKeyOf(int key) {
  switch (key) {
    case vk::Up: return menu::ListKey::Up;
    case vk::Down: return menu::ListKey::Down;
    case vk::PageUp: return menu::ListKey::PageUp;
    case vk::PageDown: return menu::ListKey::PageDown;
    case vk::Home: return menu::ListKey::Home;
    case vk::End: return menu::ListKey::End;
    default: return std::nullopt;
  }
}

// Up and Down wrap the focus through the seven buttons, with Up adding n-1 to keep the modulo
// non-negative. Home and End jump to the ends, and Enter runs the focused button's handler. Any
// other key returns false.
bool mainMenuKey(Game& game, int key) {
  menu::MenuScreens& m = game.menu;
  auto buttons = mainMenuButtons(m);
  const int n = static_cast<int>(buttons.size());
  if (key == vk::Up || key == vk::Down) {
    if (m.mainFocus < 0) m.mainFocus = key == vk::Down ? 0 : n - 1;
    else m.mainFocus = (m.mainFocus + (key == vk::Down ? 1 : n - 1)) % n;
  } else if (key == vk::Home || key == vk::End) {
    m.mainFocus = key == vk::Home ? 0 : n - 1;
  } else if (key == vk::Return && m.mainFocus >= 0 && m.mainFocus < n) {
    menu::Button* chosen = buttons[static_cast<size_t>(m.mainFocus)];
    if (chosen->onClick) chosen->onClick();
    return true;
  } else {
    return false;
  }
  for (int i = 0; i < n; ++i) buttons[static_cast<size_t>(i)]->focused = i == m.mainFocus;
  return true;
}

// Left/Right: the difficulty one step easier or harder, as a click on that box would.
void stepDifficulty(Game& game, menu::CheckBox (&boxes)[3], int key, uint8_t& difficulty) {
  // next is clamped to 1..3, so Right at 3 stays at 3 and plays no click. All three boxes are
  // re-ticked anyway, so only the box for next ends up ticked.
  const int now = menu::difficultyFromBoxes(boxes, difficulty);
  const int next = key == vk::Left ? (now > 1 ? now - 1 : 1) : (now < 3 ? now + 1 : 3);
  for (int i = 0; i < 3; ++i) boxes[i].setTicked(i + 1 == next);
  if (next != now) playClickSound(game);
  difficulty = static_cast<uint8_t>(next);
}

bool newGameKey(Game& game, int key) {
  menu::MenuScreens& m = game.menu;
  if (const auto move = listKeyOf(key)) {
    m.campaignList.navigate(*move);
    return true;
  }
  if (key == vk::Left || key == vk::Right) {
    stepDifficulty(game, m.difficultyBoxes, key, game.world.difficulty);
    return true;
  }
  if (key == vk::Return) {
    playSelectedCampaignLevel(game);
    return true;
  }
  return false;
}

bool customGameKey(Game& game, int key) {
  menu::MenuScreens& m = game.menu;
  if (const auto move = listKeyOf(key)) {
    m.customList.navigate(*move);
    return true;
  }
  if (key == vk::Left || key == vk::Right) {
    // This screen's difficulty is read back from its boxes, so this local copy only feeds
    // stepDifficulty and is then dropped.
    uint8_t difficulty = menu::difficultyFromBoxes(m.customDifficultyBoxes, 3);
    stepDifficulty(game, m.customDifficultyBoxes, key, difficulty);
    return true;
  }
  if (key == vk::Space) {
    const int row = m.customList.selected;
    // Space flips the mark only for an existing row whose index is below kMaxMarks.
    if (row >= 0 && static_cast<size_t>(row) < m.customList.items.size() && static_cast<size_t>(row) < menu::kMaxMarks)
      m.customList.marks[static_cast<size_t>(row)] ^= 1;
    return true;
  }
  if (key == vk::Return) {
    playSelectedCustomMap(game);
    return true;
  }
  if (key == letterKey('P')) {
    playMarkedCustomMaps(game);
    return true;
  }
  return false;
}

// The options by letter: M music, S sound, E effects; Up/Down the camera, Page Up/Down the
// resolution; Enter is Set.
bool optionsKey(Game& game, int key) {
  menu::MenuScreens& m = game.menu;
  // Each letter flips its box's tick and plays the click sound.
  auto toggle = [&game](menu::CheckBox& box) {
    box.setTicked(!box.ticked);
    playClickSound(game);
  };
  switch (key) {
    case letterKey('M'): toggle(m.musicBox); return true;
    case letterKey('S'): toggle(m.soundBox); return true;
    case letterKey('E'): toggle(m.particlesBox); return true;
    case vk::Up: m.cameraList.navigate(menu::ListKey::Up); return true;
    case vk::Down: m.cameraList.navigate(menu::ListKey::Down); return true;
    // Page Up and Page Down move the resolution list by one row, not a page, because Up and Down
    // belong to the camera list.
    case vk::PageUp: m.resolutionList.navigate(menu::ListKey::Up); return true;
    case vk::PageDown: m.resolutionList.navigate(menu::ListKey::Down); return true;
    case vk::Return:
      // Enter does nothing beyond returning true when Set has no handler.
      if (m.optionsSet.onClick) m.optionsSet.onClick();
      return true;
    default: return false;
  }
}

}  // namespace

bool menuKeyDown(Game& game, int key, bool repeat) {
  // Elsewhere a repeated non-list key is swallowed, except Escape, which returns false so it still
  // reaches the window procedure.
  if (game.screenState == kReplaysScreen) return replaysScreenKey(game, key, repeat);
  // Held keys repeat their moves through a list; an action happens once per press.
  if (repeat && !listKeyOf(key)) return key != vk::Escape;
  switch (game.screenState) {
    case kMainMenu: return mainMenuKey(game, key);
    case kNewGameScreen: return newGameKey(game, key);
    case kCustomGameScreen: return customGameKey(game, key);
    case kOptionsScreen: return optionsKey(game, key);
    case kHighscoreScreen:
      if (key != vk::Return) return false;
      // Enter on the highscore screen goes back to the main menu by setting screenState directly.
      game.screenState = kMainMenu;
      return true;
    case kNameEntryScreen:
      if (key != vk::Return) return false;
      // Enter on the name entry screen runs the Send button's handler, when it has one.
      if (game.menu.nameSend.onClick) game.menu.nameSend.onClick();
      return true;
    default: return false;
  }
}

}  // namespace shell

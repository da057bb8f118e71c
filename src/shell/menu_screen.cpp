#include "shell/menu_screen.h"

#include <cstring>
#include <utility>

#include "menu/screen_rules.h"
#include "platform/platform.h"
#include "render/font.h"
#include "render/overlay_draw.h"
#include "render/screens.h"
#include "shell/camera_input.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/resources.h"
#include "shell/screen.h"
#include "shell/viewport.h"

namespace shell {

namespace {

namespace vk = platform::vk;

// A check box's click sound: audio plays it when the sound option is on.
void playEffect(Game& game, int32_t effect) {
  if (effect == menu::kCheckboxClickSound) playClickSound(game);
}

// What the difficulty boxes' percentages mean, above them.
constexpr std::pair<int, const char*> kDifficultyHeading[] = {
    {318, "Difficulty: the share"}, {334, "of the convicts that"}, {350, "must escape"}};

}  // namespace

menu::WidgetContext widgetContext(Game& game) {
  menu::WidgetContext ctx;
  ctx.mouseX = game.input.widgetMouseX;
  ctx.mouseY = game.input.widgetMouseY;
  ctx.leftHeld = game.input.leftButtonHeld;
  ctx.shiftHeld = game.input.shiftHeld;
  int width = 0, height = 0;
  mouseSpace(game, width, height);
  ctx.clientWidth = width;
  ctx.clientHeight = height;
  ctx.now = platform::ticksMs();
  ctx.playEffect = [&game](int32_t effect) { playEffect(game, effect); };
  return ctx;
}

void menuScreenFrame(Game& game, void (*draw)(Game&)) {
  if (!ensureMenuPictures(game)) {
    exitAction(game);
    return;
  }
  stopMenuSounds(game);
  render::drawMenuFrame(game.textures, game.fonts.font2, game.window, game.menuLayer, [&game, draw] { draw(game); },
                        [&game] { drawMenuPointer(game); });
}

void drawMenuPointer(Game& game) {
  int width = 0, height = 0;
  mouseSpace(game, width, height);
  render::drawCursor(game.textures, game.input.mouseX, game.input.mouseY, width, height, 0.3f, 0.3f, 0.3f);
}

void menuScreenPointer(Game& game, void (*click)(Game&)) {
  // The HUD's camera buttons answer on every screen, as they always have.
  cameraButtonRelease(game);
  game.input.widgetMouseX = int16_t(game.input.mouseX);
  game.input.widgetMouseY = int16_t(game.input.mouseY);
  game.input.leftButtonHeld = 0;
  click(game);
}

bool listKeyOf(int key, menu::ListKey& move) {
  switch (key) {
    case vk::Up: move = menu::ListKey::Up; return true;
    case vk::Down: move = menu::ListKey::Down; return true;
    case vk::PageUp: move = menu::ListKey::PageUp; return true;
    case vk::PageDown: move = menu::ListKey::PageDown; return true;
    case vk::Home: move = menu::ListKey::Home; return true;
    case vk::End: move = menu::ListKey::End; return true;
    default: return false;
  }
}

bool isListKey(int key) {
  menu::ListKey move;
  return listKeyOf(key, move);
}

bool menuScreenKey(Game& game, int key, bool repeat, bool (*screenKey)(Game&, int)) {
  // Held keys repeat their moves through a list; an action happens once per press.
  if (repeat && !isListKey(key)) return key != vk::Escape;
  return screenKey(game, key);
}

void backToMainMenu(Game& game) { goToScreen(game, kMainMenu); }

menu::FontRef fontRef(const render::BitmapFont& font) { return menu::FontRef{&font, font.size}; }

menu::Button shaking(menu::Button b, int amplitude) {
  b.setShake(amplitude, amplitude);
  return b;
}

void hoverAndDraw(menu::Button& b, const menu::WidgetContext& ctx) {
  b.updateHover(ctx);
  b.draw();
}

void makeDifficultyBoxes(menu::CheckBox (&boxes)[3], const menu::FontRef& font) {
  boxes[0] = menu::CheckBox(80, 370, 1.0f, font, 1, " easy:   60%", menu::kCheckboxClickSound);
  boxes[1] = menu::CheckBox(80, 400, 1.0f, font, 1, " normal: 80%", menu::kCheckboxClickSound);
  boxes[2] = menu::CheckBox(80, 430, 1.0f, font, 1, " hard:  100%", menu::kCheckboxClickSound);
}

void drawDifficultyBoxes(const menu::MenuScreens& m, const menu::CheckBox (&boxes)[3]) {
  // On a panel of their own: the backdrop's watchtower lamp stands where the boxes are and
  // would read as a mark in one of them. It ends well left of the list (292), where the
  // custom list's row pictures have their own column.
  render::drawPanel(28, 306, 248, 458);
  for (const menu::CheckBox& box : boxes) box.draw();
  if (m.listFont.font == nullptr) return;
  for (const auto& [y, text] : kDifficultyHeading) render::printText(*m.listFont.font, 40, y, text, 0, 0.9f, true);
}

void stepDifficulty(Game& game, menu::CheckBox (&boxes)[3], int key, uint8_t& difficulty) {
  const int now = menu::difficultyFromBoxes(boxes, difficulty);
  const int next = key == vk::Left ? (now > 1 ? now - 1 : 1) : (now < 3 ? now + 1 : 3);
  for (int i = 0; i < 3; ++i) boxes[i].setTicked(i + 1 == next);
  if (next != now) playClickSound(game);
  difficulty = static_cast<uint8_t>(next);
}

void drawKeyHelp(const menu::MenuScreens& m, const char* text) {
  if (m.listFont.font == nullptr) return;
  const int x = 512 - static_cast<int>(std::strlen(text)) * 8 / 2;
  render::printText(*m.listFont.font, x, 650, text, 0, 0.8f, true);
}

}  // namespace shell

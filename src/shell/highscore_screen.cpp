/*
 * Draws the highscore screen: the Back button, the "Top ten" heading, the note on the last sent
 * score, and either a status line or the ten ranks of the online table. Its widgets are made once
 * by buildHighscoreScreen, while the table and status are read afresh on every draw. Enter or the
 * Back button returns to the main menu.
 */
#include "shell/highscore_screen.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "menu/screen_rules.h"
#include "platform/platform.h"
#include "render/font.h"
#include "shell/game.h"
#include "shell/menu_screen.h"

namespace shell {
namespace {

using menu::Button;

// One line of the highscore table as it is printed.
struct ScoreLine {
  int32_t score = 0;
  std::string name;
};

// The top ten under its heading, rank by rank, or why there is none to show; under it,
// where the score sent last stands.
void drawHighscores(const menu::MenuScreens& m, const online::HighscoreTable& table,
                    const online::OnlineStatus& status) {
  if (m.numberFont.font == nullptr || m.listFont.font == nullptr) return;
  const render::BitmapFont& numbers = *m.numberFont.font;
  // Drawn twice so the heading prints brighter, as the menus' labels do.
  m.highscoreLabel.draw();
  m.highscoreLabel.draw();
  if (!status.scoreNote.empty()) {
    // Centred on x 512 at 10 pixels per character and kept at least 4 pixels from the left edge; a
    // 20-character note starts at x 412.
    const int x = std::max(4, 512 - static_cast<int>(status.scoreNote.size()) * 5);
    render::printText(*m.listFont.font, x, 562, status.scoreNote, 0, 1.0f, true);
  }
  // Until the table has loaded, only this status line shows: fetching while a request is pending,
  // otherwise no connection.
  if (!status.topTenLoaded) {
    const char* text = status.topTenPending ? "Fetching the top ten..." : "No connection to the top ten";
    render::printText(*m.listFont.font, 512 - static_cast<int>(std::strlen(text)) * 5, 380, text, 0, 1.0f, true);
    return;
  }
  for (int i = 0; i < 10; ++i) {
    const online::HighscoreEntry& entry = table.entries[static_cast<size_t>(i)];
    // The name is a fixed array that need not hold a terminator, so strnlen reads at most its
    // size.
    const ScoreLine line{entry.score, std::string(entry.name, strnlen(entry.name, sizeof entry.name))};
    const menu::ScreenBox row = menu::topTenRowBox(i);
    const std::string rank = std::to_string(i + 1) + ".";
    // The rank is printed for every one of the ten places, including empty ones.
    render::printText(numbers, menu::topTenRankX(i, rank.size()), row.y, rank, 0, menu::kTopTenScale, true);
    // A place no score has reached yet shows its rank alone.
    if (line.name.empty() && line.score == 0) continue;
    render::printText(numbers, menu::topTenNameX(), row.y, menu::ellipsize(line.name, menu::kTopTenNameChars), 0,
                      menu::kTopTenScale, true);
    const std::string score = std::to_string(line.score);
    render::printText(numbers, menu::topTenScoreX(score.size()), row.y, score, 0, menu::kTopTenScale, true);
  }
}

void draw(Game& game) {
  const menu::WidgetContext ctx = widgetContext(game);
  hoverAndDraw(game.menu.highscoreBack, ctx);
  drawHighscores(game.menu, game.highscores, game.onlineStatus);
}

void click(Game& game) { game.menu.highscoreBack.click(widgetContext(game)); }

bool key(Game& game, int key) {
  // Only Enter is handled here; returning false leaves every other key unhandled by this screen.
  if (key != platform::vk::Return) return false;
  backToMainMenu(game);
  return true;
}

}  // namespace

const Screen kHighscoreRow = menuScreenRow<draw, key, click>("highscore", backToMainMenu, openHighscoreScreen);

void openHighscoreScreen(Game& game) { goToScreen(game, kHighscoreScreen); }

void buildHighscoreScreen(Game& game) {
  menu::MenuScreens& m = game.menu;
  const menu::FontRef bf = m.buttonFont;
  Game* g = &game;
  m.highscoreBack = shaking(Button(397, 580, 0.7f, bf, [g] { backToMainMenu(*g); }, 1, "Back"), 8);
  // The heading is a button with no action, placed in the box the top-ten layout gives for it.
  m.highscoreLabel = Button(menu::topTenHeadingBox().x, menu::topTenHeadingBox().y, 0.5f, bf, nullptr, 1, "Top ten");
}

}  // namespace shell

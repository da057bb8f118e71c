#include "shell/play_overlays.h"

#include <GL/gl.h>

#include "platform/platform.h"
#include "render/flat_canvas.h"
#include "render/font.h"
#include "shell/app.h"
#include "shell/game.h"
#include "shell/level_card.h"
#include "shell/pause_menu.h"
#include "shell/replays.h"
#include "shell/results_panel.h"
#include "shell/tutorial.h"

namespace shell {

void virtualPointer(const Game& game, int& vx, int& vy) {
  int w = 0, h = 0;
  mouseSpace(game, w, h);
  vx = int(double(game.input.mouseX) / (w > 0 ? w : 1) * 1024.0);
  vy = int(double(game.input.mouseY) / (h > 0 ? h : 1) * 768.0);
}

int hudLevelNumber(const Game& game) {
  const PlayOverlays& o = game.overlays;
  if (o.shown == PlayOverlay::Results && o.run.campaign) return o.run.level;
  return game.world.campaignLevel;
}

void showOverlay(Game& game, PlayOverlay overlay) {
  PlayOverlays& o = game.overlays;
  o.shown = overlay;
  o.selected = 0;
  // Keyed to the frames' clock, never the wall clock, so a run is the same under any
  // frame clock: the next frame stops or starts the game clock at its own reading.
  if (overlay == PlayOverlay::None) releaseClock(game.playClock);
  else holdClock(game.playClock);
}

void drawOverlays(Game& game) {
  switch (game.overlays.shown) {
    case PlayOverlay::None:
      // The pointers teach the one playing; a watched replay never shows them.
      if (!watching(game)) drawTutorial(game);
      break;
    case PlayOverlay::Card:
      drawLevelCard(game);
      break;
    case PlayOverlay::Results:
      drawResultsPanel(game);
      break;
    case PlayOverlay::Pause:
    case PlayOverlay::ConfirmEnd:
      drawPauseMenu(game);
      break;
  }
}

bool overlayKeyDown(Game& game, int key) {
  switch (game.overlays.shown) {
    case PlayOverlay::None:
      return tutorialKey(game, key);
    case PlayOverlay::Card:
      closeLevelCard(game);
      return true;
    case PlayOverlay::Results:
      return resultsKey(game, key);
    case PlayOverlay::Pause:
    case PlayOverlay::ConfirmEnd:
      return pauseMenuKey(game, key);
  }
  return false;
}

bool overlayLeftUp(Game& game) {
  switch (game.overlays.shown) {
    case PlayOverlay::None:
      return false;
    case PlayOverlay::Card:
      closeLevelCard(game);
      return true;
    case PlayOverlay::Results:
      resultsClick(game);
      return true;
    case PlayOverlay::Pause:
    case PlayOverlay::ConfirmEnd:
      pauseMenuClick(game);
      return true;
  }
  return false;
}

// ---- drawing ------------------------------------------------------------------------

// Untextured, unlit, alpha-blended shapes; the GL state it changes is put back at the end.
struct FlatBlend {
  FlatBlend() {
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  ~FlatBlend() { glPopAttrib(); }
  FlatBlend(const FlatBlend&) = delete;
  FlatBlend& operator=(const FlatBlend&) = delete;
};

void drawPanel(int x0, int y0, int x1, int y1) {
  {
    const FlatBlend blend;
    render::FlatCanvas canvas;
    glColor4f(0.02f, 0.03f, 0.06f, 0.86f);
    canvas.quad(float(x0), float(y0), float(x1), float(y1));
    glColor4f(0.85f, 0.65f, 0.2f, 1.0f);
    canvas.lineLoop({{float(x0), float(y0)}, {float(x1), float(y0)}, {float(x1), float(y1)}, {float(x0), float(y1)}});
    canvas.lineLoop({{float(x0 + 3), float(y0 + 3)}, {float(x1 - 3), float(y0 + 3)}, {float(x1 - 3), float(y1 - 3)},
                     {float(x0 + 3), float(y1 - 3)}});
  }
}

void drawButton(const render::BitmapFont& font, const OverlayButton& b, bool lit) {
  {
    const FlatBlend blend;
    render::FlatCanvas canvas;
    if (lit) glColor4f(0.55f, 0.38f, 0.08f, 0.95f);
    else glColor4f(0.15f, 0.17f, 0.22f, 0.95f);
    canvas.quad(float(b.x), float(b.y), float(b.x + b.w), float(b.y + b.h));
    glColor4f(0.85f, 0.65f, 0.2f, 1.0f);
    canvas.lineLoop({{float(b.x), float(b.y)}, {float(b.x + b.w), float(b.y)}, {float(b.x + b.w), float(b.y + b.h)},
                     {float(b.x), float(b.y + b.h)}});
  }
  drawCentred(font, b.x + b.w / 2, b.y + (b.h - 16) / 2, b.label, 1.0f);
}

void drawCentred(const render::BitmapFont& font, int centreX, int y, std::string_view text, float scale) {
  const int width = int(render::glyphAdvance(font.size) * scale * double(text.size()));
  render::printText(font, centreX - width / 2, y, text, 0, scale, true);
}

std::vector<std::string> wrapText(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find(' ', at);
    const std::string_view word = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    // A word longer than a line is cut.
    while (line.size() > width) {
      lines.push_back(line.substr(0, width));
      line.erase(0, width);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace shell

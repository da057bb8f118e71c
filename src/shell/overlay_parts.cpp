/*
 * Maps the pointer into the 1024 x 768 virtual screen, names the level in play for the HUD and the
 * banner, shows or hides an overlay while holding or releasing the play clock, and draws overlay
 * buttons and centred or wrapped text. The naming helpers read the LevelRun in game.overlays.run
 * together with the world's own level and banner.
 */
#include "shell/overlay_parts.h"

#include "render/font.h"
#include "render/overlay_draw.h"
#include "shell/game.h"
#include "shell/viewport.h"

namespace shell {

void virtualPointer(const Game& game, int& vx, int& vy) {
  int w = 0, h = 0;
  mouseSpace(game, w, h);
  // The pointer is scaled by the mouse space; a zero width or height divides by 1. For example,
  // mouseX 400 in an 800-wide space gives vx 512.
  vx = int(double(game.input.mouseX) / (w > 0 ? w : 1) * 1024.0);
  vy = int(double(game.input.mouseY) / (h > 0 ? h : 1) * 768.0);
}

int hudLevelNumber(const Game& game) {
  const PlayOverlays& o = game.overlays;
  // The campaign results panel shows the ended level from the run, not the world's.
  if (o.shown == PlayOverlay::Results && o.run.campaign) return o.run.level;
  return game.world.campaignLevel;
}

std::string levelName(const LevelRun& run) {
  if (run.campaign) return "Level " + std::to_string(run.level);
  return run.title;
}

std::string hudLevelLabel(const Game& game) {
  const LevelRun& run = game.overlays.run;
  // A campaign level or an untitled custom map shows its number; a custom title is cut to 24
  // characters.
  if (run.campaign || run.title.empty()) return "Level - " + std::to_string(hudLevelNumber(game));
  return run.title.substr(0, 24);
}

std::string bannerShown(const Game& game) {
  const LevelRun& run = game.overlays.run;
  // The title replaces the banner only while the world's banner still equals the one noted at the
  // level's start.
  if (!run.campaign && !run.title.empty() && game.world.bannerText == run.startBanner) return run.title;
  return game.world.bannerText;
}

void showOverlay(Game& game, PlayOverlay overlay) {
  PlayOverlays& o = game.overlays;
  o.shown = overlay;
  // Resetting selected starts the keyboard choice at the first button of the new overlay.
  o.selected = 0;
  // Keyed to the frames' clock, never the wall clock, so a run is the same under any
  // frame clock: the next frame stops or starts the game clock at its own reading.
  if (overlay == PlayOverlay::None) releaseClock(game.playClock);
  else holdClock(game.playClock);
}

// ---- drawing ------------------------------------------------------------------------

void drawButton(const render::BitmapFont& font, const OverlayButton& b, bool lit) {
  render::drawButtonBox(b.x, b.y, b.w, b.h, lit);
  // The label sits (h - 16) / 2 below the box's top; a 40-high button puts it 12 down.
  drawCentred(font, b.x + b.w / 2, b.y + (b.h - 16) / 2, b.label, 1.0f);
}

void drawCentred(const render::BitmapFont& font, int centreX, int y, std::string_view text, float scale) {
  // The width assumes every character advances by the same glyph width times scale.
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
    // Consecutive spaces give empty words, which are skipped.
    if (word.empty()) continue;
    // With width 10, "ab cd" (5) plus " efghij" would make 12, so "ab cd" is pushed first.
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

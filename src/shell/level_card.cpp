/*
 * Keeps the level card's data and timing. When a level starts, levelStartedForOverlays notes in
 * game.overlays.run whether it is campaign or custom, its title, banner, convict count and
 * starting score, and shows the card unless a replay is being watched. drawLevelCard measures the
 * card's time from the first frame that draws it and closes it once kLevelCardMs has passed.
 * closeLevelCard then starts the tutorial if one is due. drawLevelCardPanel draws the heading, the
 * title, the goal and up to four hint lines in a panel whose height grows with the hint.
 */
#include "shell/level_card.h"

#include <cstdio>

#include "platform/platform.h"
#include "render/overlay_draw.h"
#include "render/font.h"
#include "shell/game.h"
#include "shell/overlay_parts.h"
#include "shell/replays.h"
#include "shell/tutorial.h"

namespace shell {

// Only a count of exactly 1 drops the plural: goalText(1, 1) gives "Get 1 of 1 convict to the car
// of their colour", and goalText(3, 4) ends in "convicts".
std::string goalText(int needed, int convicts) {
  char text[96];
  std::snprintf(text, sizeof text, "Get %d of %d convict%s to the car of their colour", needed, convicts,
                convicts == 1 ? "" : "s");
  return text;
}

namespace {

// The card's heading: "Level 3" or the custom map's name.
std::string cardHeading(const LevelRun& run) {
  if (run.campaign) return "Level " + std::to_string(run.level);
  return "Custom map";
}

}  // namespace

void levelStartedForOverlays(Game& game) {
  const gameplay::World& w = game.world;
  LevelRun& run = game.overlays.run;
  run.campaign = w.customMode == 0;
  run.level = w.campaignLevel;
  // customItem is taken from customMarked only when customIndex falls inside it; a campaign run or
  // an index past the end gives an empty item.
  run.customItem = !run.campaign && w.customIndex < w.customMarked.size() ? w.customMarked[w.customIndex] : "";
  run.title = run.meta.title;
  // The campaign list's name wins over the map's stored title when it is non-empty: level 3 uses
  // campaignNames[2].
  if (run.campaign && run.level >= 1 && size_t(run.level) <= game.catalogue.campaignNames.size() &&
      !game.catalogue.campaignNames[size_t(run.level) - 1].empty()) {
    // The name the campaign list shows.
    run.title = game.catalogue.campaignNames[size_t(run.level) - 1];
  }
  // A custom map with no stored title falls back to the banner text.
  if (run.title.empty() && !run.campaign) run.title = w.bannerText;  // the file name without its extension
  run.startBanner = w.bannerText;
  run.convicts = w.jailCount;
  run.startScore = w.score;
  run.clicks = 0;
  game.overlays.tutorialShowing = false;
  // A watched replay gets the run data but no card, and cardShownSinceMs is left as it was.
  if (watching(game)) return;
  game.overlays.cardShownSinceMs.reset();
  showOverlay(game, PlayOverlay::Card);
}

void closeLevelCard(Game& game) {
  if (game.overlays.shown != PlayOverlay::Card) return;
  showOverlay(game, PlayOverlay::None);
  // The first levels' pointers come up once the card is gone.
  startTutorialIfDue(game);
}

void drawLevelCard(Game& game) {
  // Timed by the clock the frames are given, from the first frame that shows the card.
  std::optional<uint32_t>& since = game.overlays.cardShownSinceMs;
  const uint32_t frameMs = game.playClock.frameRealMs;
  // The first frame after a reset fixes the start time. With since 1000, a frame at 9000 gives
  // 8000, which is not above kLevelCardMs, so the card is drawn; a frame at 9001 closes it.
  if (!since) since = frameMs;
  if (frameMs - *since > kLevelCardMs) {
    closeLevelCard(game);
    return;
  }
  drawLevelCardPanel(game);
}

void drawLevelCardPanel(Game& game, bool inPlay) {
  const LevelRun& run = game.overlays.run;
  const gameplay::World& w = game.world;
  const std::vector<std::string> hint = wrapText(run.meta.hint, 56);
  // The hint is wrapped at 56 characters and at most 4 lines are kept. The bottom grows by 22
  // pixels per line: two lines in play give 440 + 44 = 484, and 458 in the replay viewer, where
  // the prompt line is not drawn.
  const int lines = int(hint.size() < 4 ? hint.size() : 4);
  const int top = 230, bottom = (inPlay ? 440 : 414) + 22 * lines;
  render::drawPanel(192, top, 832, bottom);
  const render::BitmapFont& big = game.fonts.font;
  const render::BitmapFont& text = game.fonts.font2;
  drawCentred(text, 512, top + 20, cardHeading(run), 1.0f);
  // Titles longer than 30 characters are cut off so they fit the panel at double size.
  drawCentred(big, 512, top + 48, run.title.substr(0, 30), 2.0f);
  drawCentred(text, 512, top + 120, goalText(w.targetCount, run.convicts), 1.0f);
  for (int i = 0; i < lines; ++i) drawCentred(text, 512, top + 160 + 22 * i, hint[size_t(i)], 1.0f);
  if (inPlay) drawCentred(text, 512, bottom - 34, "Click or press a key to start", 1.0f);
}

}  // namespace shell

/*
 * Builds the results panel: levelResultsOf takes the level's counts, score gain and time from the
 * world and the run, resultsButtons lays out the buttons from those results and the replay state,
 * and drawResultsPanel draws the text and, in play, the bests and buttons. The button list is
 * rebuilt on every draw, so it tracks the current results.
 */
#include "shell/results_view.h"

#include <cstdio>
#include <optional>

#include "gameplay/run_summary.h"
#include "render/font.h"
#include "render/overlay_draw.h"
#include "shell/game.h"
#include "shell/overlay_parts.h"

namespace shell {

std::vector<OverlayButton> resultsButtons(const Game& game) {
  const LevelResults& r = game.overlays.results;
  std::string first = r.won ? "Next" : "Retry";
  // Finish replaces Next once a won custom sequence is over, or once the campaign level has moved
  // past the catalogue's campaign count.
  if (r.won && (r.sequenceOver || (game.overlays.run.campaign && game.world.campaignLevel > game.catalogue.campaignCount)))
    first = "Finish";
  // One row of three 170-wide buttons, 64 above the panel's bottom (y 496), at x 232, 427 and 622.
  std::vector<OverlayButton> out = {{232, kPanelBottom - 64, 170, 40, first},
                                    {427, kPanelBottom - 64, 170, 40, "Watch replay"},
                                    {622, kPanelBottom - 64, 170, 40, "Menu"}};
  if (r.replayPath.empty()) out[1].label = "";  // nothing was written to watch
  // No game goes on from a stand-alone run: its Retry takes the replay over again.
  if (game.replays.takeOver.standAlone) out[0].label = "Retry";
  // Above Watch replay, between the bests and the row; gone once the run is sent.
  if (r.sendRun) {
    const std::optional<CustomWin>& win = game.replays.lastCustomWin;
    // Index 3, which resultsKey counts only while labelled; an empty label keeps the button from
    // being drawn or clicked.
    out.push_back({427, kPanelBottom - 108, 170, 40, win && !win->sent ? "Send run" : ""});
  }
  return out;
}

LevelResults levelResultsOf(const Game& game, bool won, uint32_t nowMs) {
  const gameplay::World& w = game.world;
  const LevelRun& run = game.overlays.run;
  LevelResults r;
  r.won = won;
  r.escaped = w.escapedCount;
  r.needed = w.targetCount;
  r.convicts = run.convicts;
  r.total = w.score;
  // Only this level's gain: a world score of 1500 over a start of 1200 gives 300.
  r.levelScore = w.score - run.startScore;
  r.clicks = run.clicks;
  // A clock not yet past the start gives 0 rather than an unsigned wrap.
  r.timeMs = nowMs > run.playStartMs ? nowMs - run.playStartMs : 0;
  return r;
}

void drawResultsPanel(Game& game, const LevelResults& r, bool inPlay) {
  const LevelRun& run = game.overlays.run;
  // Without the bests and buttons the panel ends below the counts.
  render::drawPanel(192, kPanelTop, 832, inPlay ? kPanelBottom : kPanelTop + 184);
  const render::BitmapFont& big = game.fonts.font;
  const render::BitmapFont& text = game.fonts.font2;
  const std::string name = levelName(run);
  drawCentred(big, 512, kPanelTop + 22, name.substr(0, 20) + (r.won ? " won" : " lost"), 2.0f);
  char line[160];
  std::snprintf(line, sizeof line, "escaped %d   needed %d   convicts %d", r.escaped, r.needed, r.convicts);
  drawCentred(text, 512, kPanelTop + 90, line, 1.0f);
  // A lost level's score is told as the rule it follows.
  if (!r.won) std::snprintf(line, sizeof line, "%s", gameplay::lostScoreLine(r.levelScore, r.total).c_str());
  else std::snprintf(line, sizeof line, "level score %d   total %d", r.levelScore, r.total);
  drawCentred(text, 512, kPanelTop + 118, line, 1.0f);
  std::snprintf(line, sizeof line, "time %s   clicks %d", gameplay::runTimeText(r.timeMs).c_str(), r.clicks);
  drawCentred(text, 512, kPanelTop + 146, line, 1.0f);
  if (!inPlay) return;
  std::string best = "best: score " + std::to_string(r.bestScore);
  if (r.bestWon) {
    // A negative click count or a zero time means no best yet and shows as "-".
    best += "   clicks " + (r.bestClicks >= 0 ? std::to_string(r.bestClicks) : std::string("-"));
    best += "   time " + (r.bestMs ? gameplay::runTimeText(r.bestMs) : std::string("-"));
  } else {
    best += "   not won yet";
  }
  drawCentred(text, 512, kPanelTop + 186, best, 1.0f);
  if (r.newBest) drawCentred(text, 512, kPanelTop + 212, "A new best!", 1.0f);
  if (!r.won)
    drawCentred(text, 512, kPanelTop + 240, gameplay::lossReason(r.needed, r.escaped, r.convicts, r.stillOut), 1.0f);
  else if (r.sendRun && !game.onlineMaps.mapRunNote.empty())
    drawCentred(text, 512, kPanelTop + 232, game.onlineMaps.mapRunNote, 1.0f);
  int vx = 0, vy = 0;
  virtualPointer(game, vx, vy);
  const auto list = resultsButtons(game);
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].label.empty()) continue;
    // Highlighted under the pointer or when it is the keyboard's selected button.
    drawButton(text, list[i], list[i].contains(vx, vy) || int(i) == game.overlays.selected);
  }
}

}  // namespace shell

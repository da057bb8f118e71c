#include "shell/status_lines.h"

#include <cstdio>
#include <string>
#include <utility>

#include "platform/status_lines.h"
#include "shell/game.h"
#include "shell/overlay_state.h"
#include "shell/tutorial.h"

namespace shell {
namespace {

// A screen's row name as one word: "main menu" is said "main-menu".
std::string oneWord(const char* name) {
  std::string word = name ? name : "other";
  for (char& c : word)
    if (c == ' ') c = '-';
  return word;
}

const char* overlayName(PlayOverlay overlay) {
  switch (overlay) {
    case PlayOverlay::None: return "none";
    case PlayOverlay::Card: return "card";
    case PlayOverlay::Results: return "results";
    case PlayOverlay::Pause: return "pause-menu";
    case PlayOverlay::ConfirmEnd: return "confirm-end";
  }
  return "other";
}

// What a pass draws: taken as the pass begins, said once the pass is over (at the start
// of the next), so that a line follows the first frame that shows it.
struct Shown {
  const char* screen = nullptr;  // the current screen row's name
  int overlay = -1;
  int paused = -1;
  int fast = -1;
  int clicks = 0;
  int escaped = 0;
  int advice = 0;  // the arrow's pointer: TutorialAdvice and its ring
  std::pair<int, int> adviceAt{0, 0};
  int overview = -1;
  int banner = -1;  // the level's start banner, while clicks are not taken
};
struct Reported {
  Shown said;
  Shown drawing;
  bool drawn = false;  // a pass has begun, so drawing is what the screen shows
};
Reported& reported() {
  static Reported r;
  return r;
}

void say(const std::string& line) { platform::statusLine(line.c_str()); }

Shown shownBy(const Game& game, const char* screen) {
  Shown s;
  s.screen = screen;
  // The overlay, pause and counters of a level being played; a watched replay keeps its own.
  const bool playing = game.screenState == kPlaying && !game.replays.watch.active;
  s.overlay = playing ? int(game.overlays.shown) : int(PlayOverlay::None);
  s.paused = playing && game.playClock.paused ? 1 : 0;
  // Fast frames: F held while the level runs.
  s.fast = playing && game.playClock.fastForward && !game.playClock.stopped ? 1 : 0;
  s.clicks = playing ? game.overlays.run.clicks : -1;
  s.escaped = playing ? game.world.escapedCount : -1;
  s.advice = playing ? game.overlays.arrowAdvice : 0;
  s.adviceAt = game.overlays.arrowAdviceAt;
  s.overview = game.screenState == kPlaying && game.world.camera.overview ? 1 : 0;
  // By the clock a click is judged by (the last frame's): once "banner off" is said, an
  // arrow takes clicks.
  s.banner = playing && game.overlays.shown == PlayOverlay::None && game.timing.frameTimeMs < game.world.bannerUntil;
  return s;
}

// Where a paused picture shows the convicts: "convicts" and, for each one still in sight,
// its colour and its place in cells (column, row) as drawn.
std::string convictsLine(const gameplay::World& world) {
  static constexpr const char* kColours[gameplay::kColourCount] = {"blue", "black", "green", "red", "yellow"};
  std::string line = "convicts";
  for (const gameplay::Convict& c : world.convicts) {
    if (c.alpha <= 0) continue;
    const int colour = c.colour >= 0 && c.colour < gameplay::kColourCount ? c.colour : 0;
    char place[64];
    std::snprintf(place, sizeof place, " %s@%.2f,%.2f%s", kColours[colour], double(c.worldX) / 1.5,
                  double(c.worldZ) / 1.5, c.alive ? "" : "(shot)");
    line += place;
  }
  return line;
}

}  // namespace

void reportStatus(const Game& game, const char* screen) {
  if (!platform::statusLinesOn()) return;
  Reported& r = reported();
  const Shown now = shownBy(game, screen);
  const Shown drawn = r.drawing;
  const bool any = r.drawn;
  r.drawing = now;
  r.drawn = true;
  if (!any) return;
  Shown& said = r.said;
  if (drawn.screen != said.screen) say("screen " + oneWord(drawn.screen));
  // Nothing is said of an overlay or a pause that never was.
  if (drawn.overlay != said.overlay && (said.overlay >= 0 || drawn.overlay != int(PlayOverlay::None)))
    say(std::string("overlay ") + overlayName(PlayOverlay(drawn.overlay)));
  if (drawn.paused != said.paused && (said.paused >= 0 || drawn.paused)) {
    say(drawn.paused ? "pause" : "resume");
    // Nothing moves until the next "resume": the places stay as said.
    if (drawn.paused) say(convictsLine(game.world));
  }
  if (drawn.overview != said.overview && (said.overview >= 0 || drawn.overview))
    say(drawn.overview ? "overview on" : "overview off");
  if (drawn.fast != said.fast && (said.fast >= 0 || drawn.fast)) say(drawn.fast ? "fast-forward on" : "fast-forward off");
  if (drawn.banner != said.banner && (said.banner >= 0 || drawn.banner)) say(drawn.banner ? "banner on" : "banner off");
  // The level's counters (arrows turned, convicts in) while it is played.
  if (drawn.clicks >= 0 && drawn.clicks != said.clicks) say("clicks " + std::to_string(drawn.clicks));
  if (drawn.escaped >= 0 && drawn.escaped != said.escaped) say("escaped " + std::to_string(drawn.escaped));
  // The first levels' pointer at the arrow: what it tells and where its ring is.
  if (drawn.advice != said.advice || (drawn.advice != 0 && drawn.adviceAt != said.adviceAt))
    say(std::string("pointer ") + adviceWord(TutorialAdvice(drawn.advice)) + " " + std::to_string(drawn.adviceAt.first) +
        " " + std::to_string(drawn.adviceAt.second));
  // A counter not shown keeps the value last said: back at the same level, nothing is said.
  Shown next = drawn;
  if (next.clicks < 0) next.clicks = said.clicks;
  if (next.escaped < 0) next.escaped = said.escaped;
  said = next;
}

void reportLevelStart(const Game& game) {
  if (!platform::statusLinesOn()) return;
  if (game.world.customMode) say("level-start custom");
  else say("level-start campaign " + std::to_string(game.world.campaignLevel));
}

void reportOnlineMaps(size_t count) {
  if (!platform::statusLinesOn()) return;
  say("online-maps " + std::to_string(count));
}

void reportMapSaved(const std::string& name) {
  if (!platform::statusLinesOn()) return;
  say("map-saved " + name);
}

void reportMapRun(const char* word) {
  if (!platform::statusLinesOn()) return;
  say(std::string("map-run ") + word);
}

void reportTakeOver(size_t frame) {
  if (!platform::statusLinesOn()) return;
  say("take-over " + std::to_string(frame));
}

void reportLevelEnd(gameplay::LevelEnd end) {
  if (!platform::statusLinesOn() || end == gameplay::LevelEnd::None) return;
  say(end == gameplay::LevelEnd::Won ? "level-end won" : "level-end lost");
}

}  // namespace shell

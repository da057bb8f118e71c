#include "shell/results_panel.h"

#include <algorithm>
#include <cstdio>

#include "platform/platform.h"
#include "render/overlay_draw.h"
#include "render/font.h"
#include "shell/game.h"
#include "shell/screen.h"
#include "shell/hooks.h"
#include "shell/play_rules.h"
#include "shell/overlay_parts.h"
#include "shell/results_view.h"
#include "shell/replay_viewer.h"
#include "shell/replays.h"
#include "shell/take_over.h"

namespace shell {

namespace {

LevelBest& bestFor(Game& game) {
  const LevelRun& run = game.overlays.run;
  if (run.campaign) return game.records.campaign[run.level];
  return game.records.custom[run.customItem];
}

void activate(Game& game, int index) {
  switch (index) {
    case 0:
      resultsContinue(game);
      break;
    case 1:
      resultsWatchReplay(game);
      break;
    case 2:
      resultsMenu(game);
      break;
    case 3:
      resultsSendRun(game);
      break;
    default:
      break;
  }
}

}  // namespace

void openResultsPanel(Game& game, const gameplay::FrameResult& result, const gameplay::OrbitCamera& cameraBefore,
                      gameplay::Events& events) {
  LevelResults& r = game.overlays.results;
  r = levelResultsOf(game, result.end == gameplay::LevelEnd::Won, game.frameInput.nowMs);
  r.next = result.next;
  for (const gameplay::Event& e : events)
    if (e.type == gameplay::EventType::LevelLost) r.stillOut = e.count;
  r.camera = cameraBefore;
  // The level's end already set the next level's pose; the panel shows the level as the
  // player last saw it.
  game.world.camera = cameraBefore;
  r.replayPath = game.replays.lastWritten.string();
  r.sendRun = r.won && !standAloneRun(game) && canSendMapRun(game);
  game.onlineMaps.mapRunNote.clear();
  const auto over = std::remove_if(events.begin(), events.end(), [](const gameplay::Event& e) {
    return e.type == gameplay::EventType::CustomOver;
  });
  r.sequenceOver = over != events.end();
  events.erase(over, events.end());

  LevelBest& best = bestFor(game);
  // A stand-alone run from a replay file (maybe another player's) is no run of the player's own games.
  r.newBest = !standAloneRun(game) && noteRun(best, r.won, r.levelScore, r.clicks, r.timeMs);
  r.bestWon = best.won;
  r.bestScore = best.bestScore;
  r.bestClicks = best.fewestClicks;
  r.bestMs = best.shortestMs;
  if (r.newBest && !savePlayerRecords(kRecordsFile, game.records))
    game.log.logWarning("Player records not saved in %s", kRecordsFile);
  game.overlays.tutorialShowing = false;
  showOverlay(game, PlayOverlay::Results);
  if (r.won) playWonSound(game);
  else playLostSound(game);
}

void drawResultsPanel(Game& game) { drawResultsPanel(game, game.overlays.results, true); }

bool resultsKey(Game& game, int key) {
  switch (key) {
    case platform::vk::Return:
      activate(game, 0);
      return true;
    case platform::vk::Escape:
      resultsMenu(game);
      return true;
    case platform::vk::Left:
    case platform::vk::Right:
    case platform::vk::Tab: {
      // Send run, when offered, is the last in the round.
      const auto list = resultsButtons(game);
      const int count = list.size() > 3 && !list[3].label.empty() ? 4 : 3;
      if (game.overlays.selected >= count) game.overlays.selected = count - 1;
      game.overlays.selected = (game.overlays.selected + (key == platform::vk::Left ? count - 1 : 1)) % count;
      return true;
    }
    case platform::vk::Space:
      activate(game, game.overlays.selected);
      return true;
    default:
      return true;  // nothing else acts under the panel
  }
}

void resultsClick(Game& game) {
  int vx = 0, vy = 0;
  virtualPointer(game, vx, vy);
  const auto list = resultsButtons(game);
  for (size_t i = 0; i < list.size(); ++i)
    if (!list[i].label.empty() && list[i].contains(vx, vy)) {
      activate(game, int(i));
      return;
    }
}

void resultsContinue(Game& game) {
  // A stand-alone run has no next level: its Retry takes the replay over again.
  if (standAloneRun(game)) {
    showOverlay(game, PlayOverlay::None);
    leavePlay(game);
    if (!takeOverAgain(game)) resultsMenu(game);
    return;
  }
  LevelResults& r = game.overlays.results;
  showOverlay(game, PlayOverlay::None);
  if (r.sequenceOver || !r.next) {
    // The marked maps are done: the custom run ends as it always has.
    gameplay::Events events;
    gameplay::Event over;
    over.type = gameplay::EventType::CustomOver;
    events.push_back(over);
    leavePlay(game);
    applyEvents(game, events);
    return;
  }
  const bool sameLevel = !r.won;
  // A retry keeps the pose the player had; a new level starts from the default one.
  gameplay::OrbitCamera pose = r.camera;
  if (!sameLevel) {
    pose = gameplay::OrbitCamera{};
    pose.distance = game.world.cameraSetting;
  }
  // The game clock of the frame last drawn (the clock stands there, or stops at the next
  // frame): never the wall clock, so the run is the same under any frame clock.
  const uint32_t now = game.timing.frameTimeMs;
  startPlay(game, r.next, now);
  if (game.screenState == kPlaying) game.world.camera = pose;
}

void resultsWatchReplay(Game& game) {
  LevelResults& r = game.overlays.results;
  if (r.replayPath.empty()) return;
  std::string error;
  if (!loadReplayToWatch(game, r.replayPath, error)) {
    game.log.logWarning("Replay %s cannot be watched: %s", r.replayPath.c_str(), error.c_str());
    return;
  }
  // The viewer plays in the world; the world as the level ended comes back with Escape,
  // and with it the panel.
  game.overlays.shown = PlayOverlay::None;
  openReplayViewer(game, WatchReturn::ResultsPanel, game.replays.watch.title);
}

void resultsSendRun(Game& game) {
  if (!canSendMapRun(game)) return;
  // The name entry for the run; its Back comes back here, its Send too once the run is under way.
  game.overlays.nameEntryFrom = NameEntryFrom::ResultsPanel;
  game.overlays.nameEntryFor = NameEntryFor::MapRun;
  goToScreen(game, kNameEntryScreen);
}

void resultsMenu(Game& game) {
  const LevelRun& run = game.overlays.run;
  if (standAloneRun(game)) {
    // No game's score to enter: back where its viewer was opened from.
    showOverlay(game, PlayOverlay::None);
    leavePlay(game);
    leaveStandAloneRun(game);
    return;
  }
  if (run.campaign) {
    // The campaign game ends here with the score it has; the name entry's Back comes back.
    game.overlays.nameEntryFrom = NameEntryFrom::ResultsPanel;
    game.overlays.nameEntryFor = NameEntryFor::Score;
    goToScreen(game, kNameEntryScreen);
    return;
  }
  showOverlay(game, PlayOverlay::None);
  leavePlay(game);
  if (!game.mapFile.empty()) exitAction(game);
  else goToScreen(game, kCustomGameScreen);
}

}  // namespace shell

#include "shell/take_over.h"

#include "platform/platform.h"
#include "render/scene.h"
#include "shell/game.h"
#include "shell/replays.h"
#include "shell/screen.h"
#include "shell/status_lines.h"

namespace shell {
namespace {

// A custom game's place in its marked maps is not in a replay's start: it comes from the
// live game's world, set back to the level watched when that level was won (the win has
// counted on to the next map).
void keepCustomSequence(gameplay::World& world, const gameplay::World& saved, const std::string& item, bool won) {
  if (!saved.customMode) return;
  world.customMarked = saved.customMarked;
  world.customCount = saved.customCount;
  uint16_t index = saved.customIndex;
  if (won && index > 0 && index - 1u < saved.customMarked.size() && saved.customMarked[index - 1u] == item) --index;
  world.customIndex = index;
}

// The run watched was the last one the campaign game kept: the new run replaces it, so the
// game sent later holds each level once, as play left it.
void dropWatchedRun(ReplayState& r) {
  if (r.watch.replay.start.customMode || r.campaignRun.empty()) return;
  if (r.campaignRun.back() != gameplay::encodeReplay(r.watch.replay)) return;
  const size_t bytes = 4 + r.campaignRun.back().size();
  r.campaignRun.pop_back();
  r.campaignRunBytes = r.campaignRun.empty() || r.campaignRunBytes < bytes ? 0 : r.campaignRunBytes - bytes;
}

}  // namespace

OverlayButton playFromHereButton() { return {732, kViewerBarTop + 4, 180, 34, "Play from here"}; }

bool canTakeOver(const Game& game) { return watching(game) && !watchedReplayOver(game) && !watchedCardShowing(game); }

bool standAloneRun(const Game& game) { return game.replays.takeOver.standAlone; }

bool takeOverWatchedReplay(Game& game) {
  if (!canTakeOver(game)) return false;
  ReplayState& rs = game.replays;
  ReplayWatch& w = rs.watch;
  const size_t frame = w.frame;
  if (!rs.recorder.resume(gameplay::replayPrefix(w.replay, frame))) {
    game.log.logWarning("The replay cannot be taken over at frame %zu", frame);
    return false;
  }
  const uint32_t clock = watchedClock(game);
  TakeOverState& t = rs.takeOver;
  if (w.back == WatchReturn::ResultsPanel) {
    // A stand-alone run's own replay taken over again stays stand-alone, with the menus it keeps.
    if (!t.standAlone) {
      if (w.savedWorld)
        keepCustomSequence(game.world, *w.savedWorld, w.savedRun.customItem,
                           w.replay.result.end == gameplay::ReplayEnd::Won);
      game.overlays.run.customItem = w.savedRun.customItem;
      game.overlays.run.title = w.savedRun.title;
      dropWatchedRun(rs);
    }
  } else {
    t = TakeOverState{};
    t.standAlone = true;
    t.back = w.back;
    t.savedWorld = std::move(w.savedWorld);
    t.savedClock = w.savedClock;
    t.savedScreen = w.savedScreen;
    t.savedRun = w.savedRun;
  }
  if (t.standAlone) {
    t.source = w.replay;
    t.frame = frame;
  }
  w.savedWorld.reset();
  w.active = false;
  w.framePaused = false;
  game.pendingClicks.clear();
  game.hover.valid = false;
  game.overlays.shown = PlayOverlay::None;
  game.overlays.run.playStartMs = w.replay.start.startMs;
  // The game clock goes on from the watched one. It stands paused there: the player looks
  // at the moment first (and may turn arrows, as in any pause), and P lets it run.
  const uint32_t real = platform::ticksMs();
  game.playClock = PlayClock{};
  game.playClock.behindMs = real - clock;
  game.playClock.paused = true;
  game.playClock.stopped = true;
  game.playClock.pausedAtMs = real;
  game.frameInput.nowMs = clock;
  game.frameInput.timeScale = frame > 0 ? w.replay.timeScale[frame - 1] : game.frameInput.timeScale;
  game.timing.frameTimeMs = clock;
  reportTakeOver(frame);
  return true;
}

void leaveStandAloneRun(Game& game) {
  TakeOverState& t = game.replays.takeOver;
  endRecordedRun(game);
  t.standAlone = false;
  t.source.reset();
  if (t.back == WatchReturn::Quit || !t.savedWorld) {
    exitAction(game);
    return;
  }
  game.overlays.shown = PlayOverlay::None;
  game.world = std::move(*t.savedWorld);
  t.savedWorld.reset();
  game.overlays.run = t.savedRun;
  game.playClock = t.savedClock;
  game.pendingClicks.clear();
  game.hover.valid = false;
  render::levelStarted(game.scene);
  goToScreen(game, t.back == WatchReturn::ReplaysScreen ? kReplaysScreen : t.savedScreen);
}

}  // namespace shell

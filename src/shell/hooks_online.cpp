// The online side of the shell's call points.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "build_info.h"
#include "online/client.h"
#include "online/highscore.h"
#include "online/score_queue.h"
#include "online/update.h"
#include "platform/platform.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/online_maps.h"
#include "shell/replays.h"
#include "shell/status_lines.h"

namespace shell {
namespace {

// How long a message about Send or Update stays on the menus.
constexpr uint32_t kMessageMs = 12000;

// The web host: the one the game was built for, or KORVANA_WEB_HOST (tests run their
// own host on a free port).
std::string webHost() {
  // A set, non-empty KORVANA_WEB_HOST overrides the built-in host; an empty value falls through to
  // it.
  if (const char* host = std::getenv("KORVANA_WEB_HOST"); host && *host) return host;
  return build_info::webHost();
}

// A progress message stays until the next one replaces it.
constexpr uint32_t kProgressMs = 10 * 60 * 1000;

// A new message replaces the one showing and restarts its deadline at now plus forMs, 12 seconds
// unless a longer time is given.
void say(Game& game, std::string text, uint32_t forMs = kMessageMs) {
  game.onlineStatus.message = std::move(text);
  game.onlineStatus.messageUntilMs = platform::ticksMs() + forMs;
}

// What became of the score sent last: on the menus for a while, and on the highscore
// screen until the next Send.
void sayAboutScore(Game& game, const std::string& text, uint32_t forMs = kMessageMs) {
  // scoreNote has no deadline, so the highscore screen keeps it after the menus' copy expires.
  say(game, text, forMs);
  game.onlineStatus.scoreNote = text;
}

// The client is created on first use, and its settings, the web host among them, are read only
// then. The player's levels folder is always given; the shipped one is added only when the
// catalogue has a data root.
online::Client& client(Game& game) {
  if (!game.onlineClient) {
    online::ClientSettings settings;
    settings.webHost = webHost();
    settings.levelsFolder = game.catalogue.root / levelfiles::kLevelsFolder;
    if (!game.catalogue.dataRoot.empty())
      settings.shippedLevels.push_back(game.catalogue.dataRoot / levelfiles::kLevelsFolder);
    settings.publishedMapsFile = online::kPublishedMapsFile;  // in the player's folder, the working folder
    game.onlineClient = std::make_unique<online::Client>(std::move(settings));
  }
  return *game.onlineClient;
}

void sayVerdict(Game& game, const online::ClientEvent& e) {
  switch (e.verdict) {
    case online::Verdict::Listed:
      // inTopTen tells apart a verified score that made the list from one that did not.
      sayAboutScore(game, e.inTopTen ? "Your score was verified and is in the top ten"
                                     : "Your score was verified, but it is not among the ten best");
      break;
    case online::Verdict::Dropped:
      // An empty reason is worded as the replays being at fault.
      sayAboutScore(game, "The top ten did not list your score: " + (e.reason.empty() ? "its replays" : e.reason));
      break;
    case online::Verdict::Undecided:
      // The reason "no answer" is the only one given its own wording; any other undecided reason
      // gets the generic message.
      sayAboutScore(game, e.reason == "no answer"
                              ? "The host stopped answering: look at the top ten later"
                              : "The host has not verified your score yet: look at the top ten later");
      break;
    case online::Verdict::Unknown:
      sayAboutScore(game, "The host could not say whether your score is listed");
      break;
  }
}

// What became of a run sent for a published map's records: on the results panel while it
// shows, and on the menus for a while.
void sayAboutMapRun(Game& game, const std::string& text, uint32_t forMs = kMessageMs) {
  game.onlineMaps.mapRunNote = text;
  say(game, text, forMs);
}

// Turns the host's reply to a map run into a note on the results panel and a reportMapRun result.
// A sent run whose check is pending waits, with no report, for the Verdict event.
void applyMapRunSent(Game& game, const online::ClientEvent& e) {
  switch (e.send) {
    case online::SendResult::Sent:
      if (e.verifying) {
        sayAboutMapRun(game, "Your run was sent: waiting for the host's check...", kProgressMs);
        return;
      }
      sayAboutMapRun(game, "Your run was sent, but the host named no check of it");
      reportMapRun("undecided");
      return;
    case online::SendResult::Refused:
      sayAboutMapRun(game, "The host did not take your run: " + e.reason);
      reportMapRun("refused");
      return;
    // Every other send result falls through to the no-connection branch below.
    default:
      break;
  }
  // No host: nothing is kept, so the run may be sent again while its panel shows.
  if (auto& win = game.replays.lastCustomWin; win && win->digest == e.digest) win->sent = false;
  sayAboutMapRun(game, "No connection: your run was not sent");
  reportMapRun("unsent");
}

void sayMapRunVerdict(Game& game, const online::ClientEvent& e) {
  switch (e.verdict) {
    case online::Verdict::Listed:
      sayAboutMapRun(game, "Your run counts: it is on the map's page");
      reportMapRun("listed");
      break;
    case online::Verdict::Dropped:
      sayAboutMapRun(game, "The host did not count your run: " + (e.reason.empty() ? "its check failed" : e.reason));
      reportMapRun("dropped");
      break;
    case online::Verdict::Undecided:
      sayAboutMapRun(game, e.reason == "no answer" ? "The host stopped answering: look at the map's page later"
                                                   : "The host has not checked your run yet: look at the map's page later");
      reportMapRun("undecided");
      break;
    case online::Verdict::Unknown:
      sayAboutMapRun(game, "The host could not say whether your run counts");
      reportMapRun("undecided");
      break;
  }
}

// Each update outcome shows one message for the default 12 seconds.
void sayUpdate(Game& game, online::UpdateOutcome outcome) {
  switch (outcome) {
    case online::UpdateOutcome::NoReply: say(game, "No connection"); break;
    case online::UpdateOutcome::NoUpdate: say(game, "You have the newest version"); break;
    case online::UpdateOutcome::DownloadFailed: say(game, "The update could not be downloaded: nothing was changed"); break;
    case online::UpdateOutcome::BadSignature: say(game, "The update's signature does not match: nothing was changed"); break;
    case online::UpdateOutcome::WriteFailed: say(game, "The update could not be saved: nothing was changed"); break;
    case online::UpdateOutcome::StartFailed: say(game, "The update could not be started"); break;
    case online::UpdateOutcome::Started: say(game, "Update downloaded, restart to apply"); break;
  }
}

// Routes each event the client returned to the status fields, the notes or the map handlers.
// Events are applied in the order poll gave them, so a later message replaces an earlier one.
void applyOnlineEvent(Game& game, const online::ClientEvent& e) {
  online::OnlineStatus& status = game.onlineStatus;
  switch (e.kind) {
    case online::ClientEventKind::TopTen:
      status.topTenPending = false;
      // A failed fetch still clears the pending flag but leaves the previous table in
      // game.highscores.
      status.topTenLoaded = e.loaded;
      status.hostVerifies = e.hostVerifies;
      if (e.loaded) game.highscores = e.table;
      break;
    // Scores kept from an earlier failed send have no message of their own.
    case online::ClientEventKind::KeptScoresSent:
      break;
    case online::ClientEventKind::ScoreSent:
      status.lastSend = e.send;
      // A send result of Nothing is recorded in lastSend but shows no message.
      if (e.send == online::SendResult::NoConnection)
        sayAboutScore(game, e.queued ? "No connection: your score is kept and will be sent when the game next "
                                       "reaches the top ten"
                                     : "No connection, and the score could not be kept");
      else if (e.send == online::SendResult::Refused)
        sayAboutScore(game, "The top ten refused the score");
      else if (e.send == online::SendResult::Sent)
        sayAboutScore(game, "Your score was sent to the top ten");
      break;
    case online::ClientEventKind::ReplaysSent:
      // Only a failed or verifying replay upload shows a message; the verifying one stays until
      // the verdict replaces it.
      if (e.replays == online::ReplaysResult::Failed)
        sayAboutScore(game, "Your score was sent, but its replays were not: the top ten may not list it");
      else if (e.replays == online::ReplaysResult::Verifying)
        sayAboutScore(game, "Your score was sent: waiting for verification...", kProgressMs);
      break;
    case online::ClientEventKind::Verdict:
      // The same verdict kind serves both sends, and mapRun picks which wording and note it goes
      // to.
      if (e.mapRun) sayMapRunVerdict(game, e);
      else sayVerdict(game, e);
      break;
    case online::ClientEventKind::MapRunSent: applyMapRunSent(game, e); break;
    case online::ClientEventKind::Update: sayUpdate(game, e.update); break;
    case online::ClientEventKind::MapList: applyMapListEvent(game, e); break;
    case online::ClientEventKind::MapFile: applyMapFileEvent(game, e); break;
  }
}

}  // namespace

void downloadTopTen(Game& game) {
  // The flag stays set until the client's TopTen event clears it, so the screen can tell a pending
  // list from a missing one.
  game.onlineStatus.topTenPending = true;
  client(game).fetchTopTen();
}

void sendScoreOnline(Game& game) {
  online::OnlineStatus& status = game.onlineStatus;
  status.lastSend = online::SendResult::Nothing;
  // The name field's text becomes the player name before anything is sent, even for a score of 0.
  game.options.playerName = game.menu.nameField.text;
  if (game.world.score == 0) {
    // Nothing to send; the list is fetched all the same.
    sayAboutScore(game, "Not sent: a score of 0 does not go on the top ten");
    game.log.logLine("Score of %s not sent: a score of 0 does not go on the top ten", game.options.playerName.c_str());
    downloadTopTen(game);
    return;
  }
  // Sending also brings back the list, so it is marked pending as for a plain fetch.
  status.topTenPending = true;
  sayAboutScore(game, "Sending your score...", kProgressMs);
  client(game).sendScore(game.options.playerName, game.world.score, campaignRunBundle(game));
}

void checkForUpdateOnline(Game& game) {
  say(game, "Looking for an update...", kProgressMs);
  client(game).checkForUpdate();
}

bool fetchMapListOnline(Game& game) {
  // With no web host, no client is created and no request is made.
  if (webHost().empty()) return false;
  client(game).fetchMapList(online::MapOrder::Newest, 1);
  return true;
}

void fetchMapFileOnline(Game& game, const online::PublishedMap& map) { client(game).fetchMapFile(map); }

bool canSendMapRun(Game& game) {
  const std::optional<CustomWin>& win = game.replays.lastCustomWin;
  // Every condition must hold: a won custom run on hard, not yet sent, a web host, and a map the
  // host has published.
  return win && win->hard && !win->sent && !webHost().empty() && mapIsPublished(game, win->digest);
}

void sendMapRunOnline(Game& game) {
  std::optional<CustomWin>& win = game.replays.lastCustomWin;
  if (!win || win->sent) return;
  // sent is set before the request, so a second Send does nothing; only a no-connection reply for
  // the same map clears it again.
  win->sent = true;
  game.options.playerName = game.menu.nameField.text;
  sayAboutMapRun(game, "Sending your run...", kProgressMs);
  game.log.logLine("Sending the run of %s on map %s", game.options.playerName.c_str(), win->digest.c_str());
  client(game).sendMapRun(game.options.playerName, win->digest, win->replay);
}

void pollOnline(Game& game) {
  // Before the first request there is no client and so nothing to poll.
  if (!game.onlineClient) return;
  for (const online::ClientEvent& e : game.onlineClient->poll(game.log)) applyOnlineEvent(game, e);
}

void shutDownOnline(Game& game) {
  if (!game.onlineClient) return;
  // The final poll only collects the worker's log lines; its events are not applied.
  game.onlineClient->stop();
  // What the worker logged before it ended.
  game.onlineClient->poll(game.log);
}

}  // namespace shell

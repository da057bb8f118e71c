// The online side of the shell's call points.
#include <cstdlib>
#include <string>

#include "build_info.h"
#include "online/highscore.h"
#include "online/score_queue.h"
#include "online/update.h"
#include "platform/platform.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/replays.h"

namespace shell {
namespace {

// How long a message about Send or Update stays on the menus.
constexpr uint32_t kMessageMs = 12000;

// The web host: the one the game was built for, or KORVANA_WEB_HOST (tests run their
// own host on a free port).
std::string webHost() {
  if (const char* host = std::getenv("KORVANA_WEB_HOST"); host && *host) return host;
  return build_info::webHost();
}

void say(Game& game, std::string text) {
  game.onlineStatus.message = std::move(text);
  game.onlineStatus.messageUntilMs = platform::ticksMs() + kMessageMs;
}

// The scores kept while no host answered, sent now that one did; the top ten is fetched
// again when they changed it.
void sendKeptScores(Game& game) {
  const online::QueueSent done =
      online::sendScoreQueue(online::kScoreQueueFolder, webHost(), game.onlineStatus.hostVerifies, game.log);
  if (done.sent > 0) {
    game.log.logLine("Sent %d kept score(s)", done.sent);
    online::downloadTopTen(game.highscores, webHost(), game.log, &game.onlineStatus.hostVerifies);
  }
}

}  // namespace

void downloadTopTen(Game& game) {
  online::OnlineStatus& status = game.onlineStatus;
  status.topTenLoaded = online::downloadTopTen(game.highscores, webHost(), game.log, &status.hostVerifies);
  // Every contact is a chance for the scores that found no host before.
  if (status.topTenLoaded && !status.sending) sendKeptScores(game);
}

void sendScoreOnline(Game& game) {
  online::OnlineStatus& status = game.onlineStatus;
  status.lastSend = online::SendResult::Nothing;
  if (game.world.score == 0) return;
  game.onlineStatus.sending = true;
  // Older kept scores go first, so the host takes them in the order they were played.
  const online::QueueSent kept =
      online::sendScoreQueue(online::kScoreQueueFolder, webHost(), status.hostVerifies, game.log);
  status.lastSend = kept.stopped ? online::SendResult::NoConnection
                                 : online::sendHighscore(game.world.score, game.menu.nameField.text,
                                                         game.options.playerName, webHost(), game.log);
  game.options.playerName = game.menu.nameField.text;
  if (status.lastSend == online::SendResult::NoConnection) {
    online::QueuedScore queued{game.options.playerName, game.world.score, campaignRunBundle(game), {}};
    if (online::queueScore(online::kScoreQueueFolder, queued)) {
      say(game, "No connection: your score is kept and will be sent when the game next reaches the top ten");
    } else {
      game.log.logWarning("The unsent score could not be kept in %s", online::kScoreQueueFolder);
      say(game, "No connection, and the score could not be kept");
    }
  } else if (status.lastSend == online::SendResult::Refused) {
    say(game, "The top ten refused the score");
  } else if (status.lastSend == online::SendResult::Sent) {
    say(game, "Your score was sent to the top ten");
  }
}

void uploadReplaysOnline(Game& game) {
  online::OnlineStatus& status = game.onlineStatus;
  status.sending = false;
  // Only a score the host took has replays to go with it, and only a host that checks
  // replays takes them.
  if (status.lastSend != online::SendResult::Sent || !status.hostVerifies) return;
  const std::vector<uint8_t> bundle = campaignRunBundle(game);
  if (bundle.empty()) {
    game.log.logWarning("Replays not sent: a run of this game was not recorded");
    return;
  }
  if (!online::uploadReplays(bundle, game.world.score, game.options.playerName, webHost(), game.log))
    say(game, "Your score was sent, but its replays were not: the top ten may not list it");
}

void checkForUpdateOnline(Game& game) {
  online::UpdateSettings settings;
  settings.webHost = webHost();
  switch (online::checkForUpdate(settings, game.log)) {
    case online::UpdateOutcome::NoReply: say(game, "No connection"); break;
    case online::UpdateOutcome::NoUpdate: say(game, "You have the newest version"); break;
    case online::UpdateOutcome::DownloadFailed: say(game, "The update could not be downloaded: nothing was changed"); break;
    case online::UpdateOutcome::BadSignature: say(game, "The update's signature does not match: nothing was changed"); break;
    case online::UpdateOutcome::WriteFailed: say(game, "The update could not be saved: nothing was changed"); break;
    case online::UpdateOutcome::StartFailed: say(game, "The update could not be started"); break;
    case online::UpdateOutcome::Started: say(game, "Update downloaded, restart to apply"); break;
  }
}

}  // namespace shell

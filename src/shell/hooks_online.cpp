// The online side of the shell's call points.
#include "build_info.h"
#include "online/highscore.h"
#include "online/update.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/replays.h"

namespace shell {

void downloadTopTen(Game& game) { online::downloadTopTen(game.highscores, build_info::webHost(), game.log); }

void sendScoreOnline(Game& game) {
  online::sendHighscore(game.world.score, game.menu.nameField.text, game.options.playerName, build_info::webHost(),
                        game.log);
}

void uploadReplaysOnline(Game& game) {
  // Only a score that was sent has replays to go with it.
  if (game.world.score == 0) return;
  const std::vector<uint8_t> bundle = campaignRunBundle(game);
  if (bundle.empty()) {
    game.log.logWarning("Replays not sent: a run of this game was not recorded");
    return;
  }
  online::uploadReplays(bundle, game.world.score, game.options.playerName, build_info::webHost(), game.log);
}

void checkForUpdateOnline(Game& game) {
  online::UpdateSettings settings;
  settings.webHost = build_info::webHost();
  online::checkForUpdate(settings, game.log);
}

}  // namespace shell

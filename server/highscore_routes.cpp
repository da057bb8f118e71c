/*
 * Registers the GET handler of /highscore.php, which does one of two things depending on its
 * action parameter. With no action it lists the store's top ten. With an action it first checks
 * the put through checkPutRequest. It then hands the score to the verifier's hold when a verifier
 * is given, or adds it to the store when none is. Storage failures answer 500, and refused puts
 * answer 400 with the refusal's text.
 */
#include "highscore_routes.h"

#include <httplib.h>

#include <string>
#include <vector>

#include "gameplay/replay.h"
#include "protocol/web_host.h"
#include "request_checks.h"
#include "score_store.h"
#include "verified_scores.h"

namespace server {

void installHighscoreRoutes(httplib::Server& http, ScoreStore& store, ScoreVerifier* verifier) {
  http.Get("/highscore.php", [&store, verifier](const httplib::Request& req, httplib::Response& res) {
    std::string action = req.get_param_value("action");
    if (action.empty()) {
      std::vector<ScoreRow> rows;
      if (!store.topTen(rows)) {
        res.status = 500;
        res.set_content("storage failed\n", "text/plain");
        return;
      }
      std::string body;
      // Each row becomes name|score#, so rows (ann, 120) and (bo, 90) give ann|120#bo|90#.
      for (const auto& row : rows) body += row.name + "|" + std::to_string(row.score) + "#";
      res.set_content(body, "text/plain");
      // Games upload replays only where they are checked.
      if (verifier) res.set_header(protocol::kReplayVerifierHeader, protocol::kReplayVerifierValue);
      return;
    }
    int32_t score = 0;
    const std::string name = req.get_param_value("name");
    const char* refusal =
        checkPutRequest(action, name, req.get_param_value("score"), req.get_param_value("hash"), score);
    if (refusal) {
      res.status = 400;
      res.set_content(std::string("refused: ") + refusal + "\n", "text/plain");
      return;
    }
    // With a verifier, OK only means hold accepted the put; store.add is never reached on this
    // path.
    if (verifier) {
      if (!verifier->hold(name, score, req)) {
        res.status = 500;
        res.set_content("storage failed\n", "text/plain");
        return;
      }
      res.set_content("OK\n", "text/plain");
      return;
    }
    if (!store.add(name, score)) {
      res.status = 500;
      res.set_content("storage failed\n", "text/plain");
      return;
    }
    res.set_content("OK\n", "text/plain");
  });
}

}  // namespace server

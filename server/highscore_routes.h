#pragma once
// /highscore.php: the game's top-ten list and its put. Without a verifier a put is listed
// at once; with one (--verify) it waits in the store for the replays that prove it.
namespace httplib {
class Server;
}

namespace server {

class ScoreStore;
class ScoreVerifier;

void installHighscoreRoutes(httplib::Server& http, ScoreStore& store, ScoreVerifier* verifier);

}  // namespace server

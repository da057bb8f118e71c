#pragma once
// The per-level records over HTTP: GET /records.php?level=N (text, like the list),
// GET /api/records?level=N (JSON) and GET /api/replay?id=N (a record's kept replay file).
namespace httplib {
class Server;
}

namespace server {

class ScoreStore;

void installRecordRoutes(httplib::Server& http, ScoreStore& store);

}  // namespace server

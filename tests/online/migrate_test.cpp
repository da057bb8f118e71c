// korvana-server migrate: a store made by the first hosts (SQLite, one scores table, no
// schema version) copied into PostgreSQL keeps every score, and the list answers byte for
// byte as the SQLite host answers; a second run copies nothing twice, and scores put
// afterwards rank among the copied ones as they would have in SQLite.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/score_digest.h"
#include "online_test_support.h"
#include "score_store.h"
#include "spawn_program.h"

namespace {

using namespace online_test;

std::string putTarget(const std::string& name, int score) {
  std::string escaped;
  for (char c : name) escaped += c == ' ' ? std::string("%20") : std::string(1, c);
  return "/highscore.php?action=put&name=" + escaped + "&score=" + std::to_string(score) +
         "&hash=" + common::highscoreDigest(name, score);
}

std::unique_ptr<ServerProcess> hostOn(const fs::path& dir, const std::string& store, const std::string& tag) {
  fs::create_directories(dir / "files");
  return std::make_unique<ServerProcess>(
      dir, std::vector<std::string>{KORVANA_SERVER_BIN, "--port", "0", "--db", store, "--files", (dir / "files").string()},
      dir / (tag + ".out"), true);
}

std::string list(const ServerProcess& host) {
  httplib::Client c("127.0.0.1", host.port());
  auto res = c.Get("/highscore.php");
  return res && res->status == 200 ? res->body : "(no answer)";
}

int migrate(const fs::path& dir, const std::string& from, const std::string& to, std::string& output) {
  const fs::path out = dir / "migrate.out";
  const int status = runProgramWithin({KORVANA_SERVER_BIN, "migrate", "--from", from, "--to", to}, out, 60000);
  output = readText(out);
  return status;
}

TEST(PostgresOnlyMigration, KeepsEveryScoreAndTheListByteForByte) {
  TempDir dir;
  // The store as the first hosts wrote it: their table, their inserts, their pruning.
  const std::string old = (dir.path() / "old.db").string();
  ASSERT_TRUE(storeStatement(old, "PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS scores("
                                  " id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, score INTEGER NOT NULL,"
                                  " created INTEGER NOT NULL DEFAULT (strftime('%s','now')));"));
  const std::pair<const char*, int> scores[] = {
      {"Ann Lee", 500}, {"Bob", 700},  {"Cy", 500},  {"Dee", 900}, {"Eve", 100}, {"Fay", 700},  {"Gus", 500},
      {"Hal", 300},     {"Ivy", 800},  {"Jo", 500},  {"Kim", 50},  {"Lou", 700}, {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", 900},
  };
  for (auto [name, score] : scores) {
    ASSERT_TRUE(storeStatement(old, "INSERT INTO scores(name, score) VALUES('" + std::string(name) + "', " +
                                        std::to_string(score) + ");"
                                        "DELETE FROM scores WHERE id NOT IN (SELECT id FROM scores"
                                        " ORDER BY score DESC, id ASC LIMIT 10)"));
  }
  const fs::path copy = dir.path() / "copy.db";
  fs::copy_file(old, copy);
  std::string expected;
  {
    auto host = hostOn(dir.path(), copy.string(), "sqlite");
    ASSERT_TRUE(host->running()) << host->output();
    expected = list(*host);
  }
  ASSERT_EQ(std::count(expected.begin(), expected.end(), '#'), 10) << expected;

  const std::string target = storeFor(dir.path());
  ASSERT_FALSE(target.empty());
  std::string output;
  ASSERT_EQ(migrate(dir.path(), old, target, output), 0) << output;
  EXPECT_NE(output.find("scores: 10 copied, 0 there already"), std::string::npos) << output;
  ASSERT_EQ(migrate(dir.path(), old, target, output), 0) << output;
  EXPECT_NE(output.find("scores: 0 copied, 10 there already"), std::string::npos) << output;

  auto pg = hostOn(dir.path(), target, "postgres");
  ASSERT_TRUE(pg->running()) << pg->output();
  EXPECT_EQ(list(*pg), expected);

  // New scores are numbered after the copied ones: equal scores rank after them.
  auto sqlite = hostOn(dir.path(), copy.string(), "sqlite-again");
  ASSERT_TRUE(sqlite->running());
  for (auto* host : {pg.get(), sqlite.get()}) {
    httplib::Client c("127.0.0.1", host->port());
    for (const auto& [name, score] : {std::pair<std::string, int>{"Late", 900}, {"Later", 500}}) {
      auto res = c.Get(putTarget(name, score));
      ASSERT_TRUE(res && res->status == 200);
    }
  }
  EXPECT_EQ(list(*pg), list(*sqlite));
  EXPECT_NE(list(*pg).find("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz|900#Late|900#"), std::string::npos) << list(*pg);
}

TEST(PostgresOnlyMigration, RefusesWhatIsNoStore) {
  TempDir dir;
  std::string output;
  EXPECT_EQ(migrate(dir.path(), (dir.path() / "missing.db").string(), "postgresql:///nothing", output), 1);
  EXPECT_NE(output.find("no store at"), std::string::npos) << output;
  EXPECT_EQ(migrate(dir.path(), "postgresql:///a", "postgresql:///b", output), 2);
}

// A command that does not wait for SIGINT or SIGTERM ends on them: migrate blocked on a
// target that never answers, sign blocked on a file that never ends. Both signals were
// blocked for every command, so only SIGKILL ended these.
TEST(SharedStoreMigrate, CommandsThatDoNotServeEndOnSignals) {
  TempDir dir;
  const std::string source = (dir.path() / "source.db").string();
  ASSERT_TRUE(storeStatement(source, "CREATE TABLE scores(id INTEGER PRIMARY KEY, name TEXT, score INTEGER,"
                                     " created INTEGER)"));
  ASSERT_EQ(runProgram({KORVANA_SERVER_BIN, "keygen", "--keys", (dir.path() / "keys").string()}), 0);
  // A loopback port that takes connections and never says a word.
  const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(silent, 4), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string fifo = (dir.path() / "endless").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    std::vector<std::string> args;
    int signal;
  } cases[] = {
      {{KORVANA_SERVER_BIN, "migrate", "--from", source, "--to",
        "postgresql://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/none"},
       SIGTERM},
      {{KORVANA_SERVER_BIN, "sign", fifo, "--key", (dir.path() / "keys" / "update_key.secret").string()}, SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const pid_t pid = spawnProgram(c.args, nullptr);
    ASSERT_GT(pid, 0);
    // Blocked where it should be: connected to the silent port, or reading the pipe.
    int writer = -1;
    bool blocked = false;
    for (int i = 0; i < 3000 && !blocked; ++i) {
      if (c.args[1] == "migrate") {
        pollfd p{silent, POLLIN, 0};
        blocked = ::poll(&p, 1, 10) > 0;
      } else {
        writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        blocked = writer >= 0;
        if (!blocked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    EXPECT_TRUE(blocked);
    ::kill(pid, c.signal);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 2000 && !ended; ++i) {
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << "still running 20 s after the signal";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal);
    if (writer >= 0) ::close(writer);
  }
  ::close(silent);
}

// A source that would page for ever ends: ids of 1.5 or text are skipped and counted
// (they were read as whole numbers and paged the same rows again and again), and a
// scores "table" that is a recursive view is refused, not read.
TEST(SharedStoreMigrate, SourcesThatNeverEndAreCopiedOrRefused) {
  TempDir dir;
  const std::string target = storeFor(dir.path());
  ASSERT_FALSE(target.empty());
  const std::string odd = (dir.path() / "odd.db").string();
  ASSERT_TRUE(storeStatement(odd, "CREATE TABLE scores(id, name TEXT, score INTEGER, created INTEGER);"
                                  "INSERT INTO scores VALUES(1, 'Ann', 500, 0), (1.5, 'Bob', 400, 0),"
                                  " ('x', 'Cy', 300, 0), (2, 'Dee', 200, 0)"));
  std::string output;
  ASSERT_EQ(migrate(dir.path(), odd, target, output), 0) << output;
  EXPECT_NE(output.find("scores: 2 copied, 0 there already, 2 skipped (2 id not a whole number)"), std::string::npos)
      << output;
  auto host = hostOn(dir.path(), target, "target");
  ASSERT_TRUE(host->running()) << host->output();
  EXPECT_EQ(list(*host), "Ann|500#Dee|200#");

  const std::string view = (dir.path() / "view.db").string();
  ASSERT_TRUE(storeStatement(view, "CREATE VIEW scores AS WITH RECURSIVE r(id, name, score, created) AS"
                                   " (SELECT 1, 'Ann', 5, 0 UNION ALL SELECT id + 1, name, score, created FROM r)"
                                   " SELECT * FROM r"));
  EXPECT_EQ(migrate(dir.path(), view, target, output), 1) << output;
  EXPECT_NE(output.find("scores is a view, not a table"), std::string::npos) << output;
}

// Every copied row keeps the put's rules: a name that would forge records in the list's
// "name|score#" form, one with a NUL byte or one that is not UTF-8, a negative or text
// score, a negative time are skipped and counted with their reasons, the good rows are
// copied, and the source is read as it is: not written, not switched to another journal.
TEST(SharedStoreMigrate, RowsAreCheckedAndTheSourceIsNotWritten) {
  TempDir dir;
  const std::string target = storeFor(dir.path());
  ASSERT_FALSE(target.empty());
  const std::string source = (dir.path() / "source.db").string();
  { ASSERT_TRUE(hostOn(dir.path(), source, "source")->running()); }
  ASSERT_TRUE(storeStatement(source, "PRAGMA journal_mode=DELETE;"
                                     "INSERT INTO scores(id, name, score, created) VALUES(1, 'Ann', 500, 0),"
                                     " (2, 'a|5#b|6', 900, 0), (3, CAST(X'6E756C007461696C' AS TEXT), 800, 0),"
                                     " (4, 'Neg', -5, 0), (5, 'Txt', 'abc', 0), (6, CAST(X'FF41' AS TEXT), 700, 0),"
                                     " (7, 'Bob', 400, 0);"
                                     "INSERT INTO records VALUES(1, 'time', -5, 'Ann', 1, NULL, 0),"
                                     " (1, 'clicks', 12, 'Ann', 1, NULL, 0)"));
  const std::string bytes = readText(source);
  std::string output;
  ASSERT_EQ(migrate(dir.path(), source, target, output), 0) << output;
  EXPECT_NE(output.find("scores: 2 copied, 0 there already, 5 skipped (3 bad name, 2 bad score)"), std::string::npos)
      << output;
  EXPECT_NE(output.find("records: 1 copied, 0 there already, 1 skipped (1 negative value)"), std::string::npos)
      << output;
  EXPECT_NE(output.find("migrated: 3 rows copied, 0 there already, 6 skipped"), std::string::npos) << output;
  EXPECT_TRUE(readText(source) == bytes) << "the source was written";
  EXPECT_FALSE(fs::exists(source + "-wal") || fs::exists(source + "-shm"));
  auto host = hostOn(dir.path(), target, "target");
  ASSERT_TRUE(host->running()) << host->output();
  EXPECT_EQ(list(*host), "Ann|500#Bob|400#");
  httplib::Client c("127.0.0.1", host->port());
  auto records = c.Get("/records.php?level=1");
  ASSERT_TRUE(records);
  EXPECT_EQ(records->body, "clicks|Ann|12#");

  // A source of a damaged version copies nothing and says so.
  ASSERT_TRUE(storeStatement(source, "UPDATE schema_version SET version = -1"));
  EXPECT_EQ(migrate(dir.path(), source, target, output), 1) << output;
  EXPECT_NE(output.find("damaged store: schema version -1"), std::string::npos) << output;
}

// A store of schema 4 with published maps, their runs and records, and jobs of every kind
// (a listed game, published maps, a won run, a map upload still queued) is copied whole:
// the target lists the same maps with their records, names the map a job published, and a
// queued upload is claimed there as a map job with its bytes; maps published afterwards are
// numbered after the copied ones. A map row whose title holds a control code is skipped as
// "bad text" with its runs and records, one whose digest is not 40 lower hex as "bad
// digest", a map job naming a player as "bad map job", a job of no known kind as "bad kind".
TEST(SharedStoreMigrate, PublishedMapsRunsRecordsAndEveryJobKindAreCopied) {
  using namespace std::chrono_literals;
  TempDir dir;
  const std::string target = storeFor(dir.path());
  ASSERT_FALSE(target.empty());
  const std::string source = (dir.path() / "source.db").string();
  const std::vector<uint8_t> proof = {5, 5}, mapA = {1, 1, 1}, mapB = {2, 2}, upload = {3, 4, 5};
  const std::string digestA(40, 'a'), digestB(40, 'b');
  std::vector<int64_t> mapIds;
  int64_t queued = 0, firstJob = 0;
  {
    server::ScoreStore store;
    std::string error;
    ASSERT_TRUE(store.open(source, error)) << error;
    const auto decide = [&](int64_t id, server::JobVerdict verdict, int64_t* mapId = nullptr) {
      bool ok = false;
      auto job = store.claimJob("w", 10s, 1 << 22, ok);
      ASSERT_TRUE(ok && job && job->id == id);
      EXPECT_EQ(store.finishJob(*job, verdict, mapId), server::ScoreStore::Finish::Done);
    };
    std::vector<server::DroppedScore> dropped;
    ASSERT_TRUE(store.holdPending("Ann", 500, "a", dropped));
    const int64_t game = store.enqueueJob("Ann", 500, "a", std::vector<uint8_t>{9}, dropped);
    server::JobVerdict listed;
    listed.ok = true;
    decide(game, listed);
    for (const auto& [digest, bytes] : {std::pair{digestA, mapA}, std::pair{digestB, mapB}}) {
      const int64_t job = store.enqueueMapJob("m", upload);
      if (!firstJob) firstJob = job;
      server::JobVerdict v;
      v.ok = true;
      v.map = server::PublishedMapRow{digest, "Map " + digest.substr(0, 1), "Dee", "left\nthen right", bytes, proof};
      int64_t id = 0;
      decide(job, v, &id);
      mapIds.push_back(id);
    }
    const std::vector<uint8_t> replay = {7, 7};
    const int64_t run = store.enqueueRunJob("Bob", 77, mapIds[0], "r", replay);
    server::JobVerdict won;
    won.ok = true;
    won.mapRun = server::RecordCandidate{0, 77, 4, 3000, replay};
    decide(run, won);
    queued = store.enqueueMapJob("q", upload);
    ASSERT_GT(queued, 0);
  }
  ASSERT_TRUE(storeStatement(source,
                             "INSERT INTO maps(id, digest, title, author, bytes, proof, address, created) VALUES(50, '" +
                                 std::string(40, 'c') + "', 'Bad' || char(7), 'Dee', X'01', X'01', 'x', 1);"
                                 "INSERT INTO map_runs(id, map_id, name, bytes) VALUES(50, 50, 'Eve', X'01');"
                                 "INSERT INTO map_records VALUES(50, 'score', 9, 'Eve', 50, NULL, 1);"
                                 "INSERT INTO maps(id, digest, title, author, bytes, proof, address, created) VALUES(51,"
                                 " '" + std::string(40, 'E') + "', 'Upper', 'Dee', X'02', X'02', 'x', 1);"
                                 "INSERT INTO jobs(kind, name, score, address, state, created) VALUES('map', 'Ann', 0,"
                                 " 'x', 'queued', 1), ('spam', 'Ann', 5, 'x', 'queued', 1)"));
  std::string output;
  ASSERT_EQ(migrate(dir.path(), source, target, output), 0) << output;
  for (const char* line : {"maps: 2 copied, 0 there already, 2 skipped (1 bad digest, 1 bad text)",
                           "map_runs: 1 copied, 0 there already, 1 skipped (1 of a skipped map)",
                           "map_records: 3 copied, 0 there already, 1 skipped (1 of a skipped map)",
                           "jobs: 5 copied, 0 there already, 2 skipped (1 bad kind, 1 bad map job)"})
    EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;

  server::ScoreStore copy;
  std::string error;
  ASSERT_TRUE(copy.open(target, error)) << error;
  std::vector<server::MapInfo> maps;
  int64_t total = 0;
  ASSERT_TRUE(copy.mapList(server::MapOrder::Plays, 0, 10, maps, total));
  ASSERT_EQ(total, 2);
  EXPECT_EQ(maps[0].id, mapIds[0]);
  EXPECT_EQ(maps[0].plays, 1);
  EXPECT_EQ(maps[0].bestScore, 77);
  EXPECT_EQ(maps[0].hint, "left\nthen right");
  EXPECT_EQ(copy.mapFile(mapIds[1]), mapB);
  EXPECT_EQ(copy.mapProof(mapIds[1]), proof);
  std::vector<server::LevelRecord> records;
  ASSERT_TRUE(copy.mapRecords(mapIds[0], records));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].name, "Bob");
  EXPECT_EQ(copy.mapRun(records[1].replayId), (std::vector<uint8_t>{7, 7}));
  EXPECT_EQ(copy.jobState(firstJob)->state, "published " + std::to_string(mapIds[0]));
  EXPECT_FALSE(copy.findMapByDigest(std::string(40, 'c')));
  bool ok = false;
  auto job = copy.claimJob("w", 10s, 1 << 22, ok);
  ASSERT_TRUE(ok && job);
  EXPECT_EQ(job->id, queued);
  EXPECT_EQ(job->kind, server::JobKind::Map);
  EXPECT_EQ(job->bundle, upload);
  server::JobVerdict v;
  v.ok = true;
  v.map = server::PublishedMapRow{std::string(40, 'd'), "New", "Dee", "", mapA, proof};
  int64_t id = 0;
  ASSERT_EQ(copy.finishJob(*job, v, &id), server::ScoreStore::Finish::Done);
  EXPECT_GT(id, mapIds[1]);  // numbered after the copied maps
}

}  // namespace

// korvana-server migrate: a store made by the first hosts (SQLite, one scores table, no
// schema version) copied into PostgreSQL keeps every score, and the list answers byte for
// byte as the SQLite host answers; a second run copies nothing twice, and scores put
// afterwards rank among the copied ones as they would have in SQLite.
#include <gtest/gtest.h>
#include <httplib.h>

#include "common/score_digest.h"
#include "online_test_support.h"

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

}  // namespace

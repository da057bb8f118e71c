// Hosts sharing one store: two korvana-server processes on one database (one SQLite file,
// or one PostgreSQL database) take puts from many clients at once and answer the same
// list; a host refuses a store whose schema is newer than it knows.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "common/score_digest.h"
#include "online_test_support.h"
#include "score_store.h"

namespace {

using namespace online_test;
using Clock = std::chrono::steady_clock;

std::string putTarget(const std::string& name, int score) {
  std::string escaped;
  for (char c : name) escaped += c == ' ' ? std::string("%20") : std::string(1, c);
  return "/highscore.php?action=put&name=" + escaped + "&score=" + std::to_string(score) +
         "&hash=" + common::highscoreDigest(name, score);
}

// The records of a list reply as name and score, best first.
std::vector<std::pair<std::string, int>> listed(const std::string& reply) {
  std::vector<std::pair<std::string, int>> rows;
  size_t start = 0;
  for (size_t hash; (hash = reply.find('#', start)) != std::string::npos; start = hash + 1) {
    const size_t bar = reply.find('|', start);
    if (bar == std::string::npos || bar > hash) break;
    rows.emplace_back(reply.substr(start, bar - start), std::stoi(reply.substr(bar + 1, hash - bar - 1)));
  }
  return rows;
}

// A host on the store of dir, with its own output file.
std::unique_ptr<ServerProcess> hostOn(const fs::path& dir, const std::string& store, const std::string& tag,
                                      std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {KORVANA_SERVER_BIN, "--port", "0", "--db", store, "--files", (dir / "files").string()};
  args.insert(args.end(), extra.begin(), extra.end());
  fs::create_directories(dir / "files");
  return std::make_unique<ServerProcess>(dir, args, dir / (tag + ".out"), true);
}

// Eight clients put distinct scores through two hosts at once for 10 s, each put one
// transaction; afterwards both hosts list the same ten: the best ten of every score that
// was acknowledged, none twice. A score put through one host is at once in the other's list.
TEST(SharedStore, TwoHostsTakeConcurrentPutsAndListTheSame) {
  TempDir dir;
  const std::string store = storeFor(dir.path());
  ASSERT_FALSE(store.empty());
  auto a = hostOn(dir.path(), store, "a");
  auto b = hostOn(dir.path(), store, "b");
  ASSERT_TRUE(a->running() && b->running()) << a->output() << b->output();

  std::mutex mutex;
  std::map<int, std::string> acknowledged;  // score -> name
  std::atomic<int> failures{0};
  std::string firstFailure;
  const auto end = Clock::now() + std::chrono::seconds(10);
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client ha("127.0.0.1", a->port()), hb("127.0.0.1", b->port());
      for (int i = 0; Clock::now() < end; ++i) {
        // Distinct scores, spread so that late puts still rank.
        const int score = 1 + (i * 8 + c) * 7919 % 1000003;
        const std::string name = "c" + std::to_string(c) + " " + std::to_string(i);
        httplib::Client& host = (i + c) % 2 ? ha : hb;
        auto res = host.Get(putTarget(name, score));
        std::lock_guard lock(mutex);
        if (res && res->status == 200 && res->body == "OK\n") {
          acknowledged.emplace(score, name);
        } else if (failures++ == 0) {
          firstFailure = res ? std::to_string(res->status) + " " + res->body : httplib::to_string(res.error());
        }
        if (i % 4 == 3) host.Get("/highscore.php");  // lists among the puts
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(failures, 0) << firstFailure;
  ASSERT_GE(acknowledged.size(), 20u);

  std::vector<std::pair<std::string, int>> expected;
  for (auto it = acknowledged.rbegin(); it != acknowledged.rend() && expected.size() < 10; ++it)
    expected.emplace_back(it->second, it->first);
  httplib::Client ha("127.0.0.1", a->port()), hb("127.0.0.1", b->port());
  auto la = ha.Get("/highscore.php"), lb = hb.Get("/highscore.php");
  ASSERT_TRUE(la && lb);
  EXPECT_EQ(la->body, lb->body);
  EXPECT_EQ(listed(la->body), expected) << acknowledged.size() << " puts acknowledged";

  // Put through one, listed by the other at once.
  const int top = acknowledged.rbegin()->first + 1;
  auto put = ha.Get(putTarget("Top", top));
  ASSERT_TRUE(put && put->status == 200);
  lb = hb.Get("/highscore.php");
  ASSERT_TRUE(lb);
  ASSERT_FALSE(listed(lb->body).empty());
  EXPECT_EQ(listed(lb->body)[0], std::make_pair(std::string("Top"), top));
  std::printf("%zu puts acknowledged through two hosts in 10 s\n", acknowledged.size());
}

// A store written by a newer korvana-server is left alone, and the host says why.
TEST(SharedStore, AHostRefusesAStoreOfANewerSchema) {
  TempDir dir;
  const std::string store = storeFor(dir.path());
  ASSERT_FALSE(store.empty());
  {
    auto host = hostOn(dir.path(), store, "first");
    ASSERT_TRUE(host->running());
    httplib::Client c("127.0.0.1", host->port());
    ASSERT_TRUE(c.Get(putTarget("Ann", 120)));
  }
  ASSERT_TRUE(storeStatement(store, "UPDATE schema_version SET version = version + 1"));
  const fs::path out = dir.path() / "refused.out";
  const int status = runProgramWithin({KORVANA_SERVER_BIN, "--port", "0", "--db", store, "--files",
                                       (dir.path() / "files").string()},
                                      out, 60000);
  EXPECT_EQ(status, 1);
  EXPECT_NE(readText(out).find("newer than this korvana-server knows"), std::string::npos) << readText(out);
  // Put back, the store serves as before.
  ASSERT_TRUE(storeStatement(store, "UPDATE schema_version SET version = version - 1"));
  auto host = hostOn(dir.path(), store, "again");
  ASSERT_TRUE(host->running());
  httplib::Client c("127.0.0.1", host->port());
  auto list = c.Get("/highscore.php");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->body, "Ann|120#");
}

// A store whose schema version is below the first (or not a number) is damaged: the host,
// a verify worker and a migration into it refuse it with the version and exit non-zero,
// and write nothing. A negative version once indexed the upgrade steps backwards.
TEST(SharedStore, ADamagedSchemaVersionIsRefusedByEveryCommand) {
  TempDir dir;
  const std::string store = storeFor(dir.path());
  ASSERT_FALSE(store.empty());
  {
    auto host = hostOn(dir.path(), store, "first");
    ASSERT_TRUE(host->running());
    httplib::Client c("127.0.0.1", host->port());
    ASSERT_TRUE(c.Get(putTarget("Ann", 120)));
  }
  const fs::path source = dir.path() / "source.db";
  {
    auto plain = hostOn(dir.path(), source.string(), "source");
    ASSERT_TRUE(plain->running());
  }
  const fs::path out = dir.path() / "refused.out";
  for (const char* version : {"-1", "-2147483648", "0"}) {
    SCOPED_TRACE(version);
    ASSERT_TRUE(storeStatement(store, std::string("UPDATE schema_version SET version = ") + version));
    const std::vector<std::vector<std::string>> commands = {
        {KORVANA_SERVER_BIN, "--port", "0", "--db", store, "--files", (dir.path() / "files").string()},
        {KORVANA_SERVER_BIN, "verify-worker", "--db", store, "--campaign", KORVANA_CAMPAIGN_ARCHIVE},
        {KORVANA_SERVER_BIN, "migrate", "--from", source.string(), "--to", store},
    };
    for (const auto& command : commands) {
      EXPECT_EQ(runProgramWithin(command, out, 60000), 1) << command[1] << ": " << readText(out);
      EXPECT_NE(readText(out).find(std::string("damaged store: schema version ") + version), std::string::npos)
          << readText(out);
    }
  }
  // The store was left as it was: put back, it serves its one score.
  ASSERT_TRUE(storeStatement(store, "UPDATE schema_version SET version = " + std::to_string(server::ScoreStore::kSchemaVersion)));
  auto host = hostOn(dir.path(), store, "again");
  ASSERT_TRUE(host->running());
  httplib::Client c("127.0.0.1", host->port());
  auto list = c.Get("/highscore.php");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->body, "Ann|120#");
}

}  // namespace

// The web host's robustness: killed (SIGKILL) in the middle of a stream of submissions
// it still holds every score it acknowledged once restarted; held to a file-size limit
// it refuses a submission and keeps its scores; and a second host on a port that one
// already holds says so and ends.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "common/score_digest.h"
#include "online_test_support.h"
#include "time_factor.h"

namespace {

using namespace online_test;

// The scores of a top-ten reply, best first.
std::vector<int> listedScores(const std::string& reply) {
  std::vector<int> scores;
  size_t start = 0;
  for (size_t hash; (hash = reply.find('#', start)) != std::string::npos; start = hash + 1) {
    const size_t bar = reply.find('|', start);
    if (bar == std::string::npos || bar > hash) break;
    scores.push_back(std::stoi(reply.substr(bar + 1, hash - bar - 1)));
  }
  return scores;
}

std::vector<int> bestTen(std::set<int> scores) {
  std::vector<int> best(scores.rbegin(), scores.rend());
  if (best.size() > 10) best.resize(10);
  return best;
}

std::string putTarget(const std::string& name, int score) {
  return "/highscore.php?action=put&name=" + name + "&score=" + std::to_string(score) +
         "&hash=" + common::highscoreDigest(name, score);
}

TEST(ServerCrash, EveryAcknowledgedScoreThatRanksSurvivesAKillInAPutLoop) {
  TempDir dir;
  std::mt19937 rng(std::random_device{}());
  std::set<int> acknowledged;
  int next = 1;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ServerProcess server(dir.path());
    ASSERT_TRUE(server.running());
    httplib::Client client("127.0.0.1", server.port());
    client.set_keep_alive(false);
    // Killed from another thread at a random moment while the puts go on.
    std::thread killer([&server, delay = std::uniform_int_distribution<int>(30, 300)(rng)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      server.killNow();
    });
    int inFlight = 0;
    const auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(20));
    while (std::chrono::steady_clock::now() < deadline) {
      const int score = next++;
      const std::string name = "k" + std::to_string(score);
      inFlight = score;
      auto res = client.Get(putTarget(name, score));
      if (!res) break;
      ASSERT_EQ(res->status, 200) << res->body;
      acknowledged.insert(score);
    }
    killer.join();

    ServerProcess restarted(dir.path());
    ASSERT_TRUE(restarted.running());
    httplib::Client reader("127.0.0.1", restarted.port());
    auto list = reader.Get("/highscore.php");
    ASSERT_TRUE(list && list->status == 200);
    // The put that the kill cut off may or may not have been stored; nothing else may differ.
    const std::vector<int> listed = listedScores(list->body);
    std::set<int> withInFlight = acknowledged;
    withInFlight.insert(inFlight);
    EXPECT_TRUE(listed == bestTen(acknowledged) || listed == bestTen(withInFlight))
        << acknowledged.size() << " scores acknowledged, the last " << *acknowledged.rbegin() << "; listed "
        << ::testing::PrintToString(listed);
    if (listed == bestTen(withInFlight)) acknowledged.insert(inFlight);
  }
  std::printf("%zu scores acknowledged over 5 kills\n", acknowledged.size());
}

TEST(ServerCrash, HeldToAFileSizeLimitAPutFailsAndTheScoresStay) {
  TempDir dir;
  ServerProcess server(dir.path());
  ASSERT_TRUE(server.running());
  httplib::Client client("127.0.0.1", server.port());
  for (int score : {300, 200}) {
    auto res = client.Get(putTarget("kept" + std::to_string(score), score));
    ASSERT_TRUE(res && res->status == 200);
  }
  // The running host may now write no byte past the first of any file.
  rlimit before{};
  ASSERT_EQ(prlimit(server.pid(), RLIMIT_FSIZE, nullptr, &before), 0);
  const rlimit tiny{1, before.rlim_max};
  ASSERT_EQ(prlimit(server.pid(), RLIMIT_FSIZE, &tiny, nullptr), 0);
  auto refused = client.Get(putTarget("lost", 500));
  ASSERT_TRUE(refused) << "the host ended instead of answering";
  EXPECT_EQ(refused->status, 500);
  EXPECT_EQ(refused->body, "storage failed\n");
  auto list = client.Get("/highscore.php");
  ASSERT_TRUE(list && list->status == 200);
  EXPECT_EQ(list->body, "kept300|300#kept200|200#");

  // Once the limit is lifted it stores again.
  ASSERT_EQ(prlimit(server.pid(), RLIMIT_FSIZE, &before, nullptr), 0);
  auto stored = client.Get(putTarget("later", 100));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, 200);
  list = client.Get("/highscore.php");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->body, "kept300|300#kept200|200#later|100#");
}

TEST(ServerCrash, ASecondHostOnATakenPortSaysSoAndEnds) {
  TempDir dir;
  ServerProcess first(dir.path());
  ASSERT_TRUE(first.running());
  const fs::path out = dir.path() / "second.out";
  const int status = runProgramWithin({KORVANA_SERVER_BIN, "--port", std::to_string(first.port()), "--db",
                                       (dir.path() / "second.db").string(), "--files", dir.path().string()},
                                      out, 10000);
  EXPECT_NE(status, 0) << "a second host listened on the port of the first";
  EXPECT_NE(status, -1) << "the second host did not end";
  EXPECT_NE(readText(out).find("cannot listen on 127.0.0.1:" + std::to_string(first.port()) +
                               ": Address already in use"),
            std::string::npos)
      << readText(out);
  // The first goes on answering.
  httplib::Client client("127.0.0.1", first.port());
  auto res = client.Get("/highscore.php");
  EXPECT_TRUE(res && res->status == 200);
}

}  // namespace

// Scores kept while no host answered: their file format, their order, and their sending
// once against a real korvana-server; the host's word that it checks replays.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/log.h"
#include "online/highscore.h"
#include "online/score_queue.h"
#include "online_test_support.h"
#include "platform/http.h"

namespace {

using online_test::ServerProcess;
using online_test::TempDir;
namespace fs = std::filesystem;

std::vector<fs::path> filesIn(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ScoreQueue, FileRoundTripAndDamage) {
  const online::QueuedScore q{"Ann", 4200, {1, 2, 3, 4, 5}, {}};
  const std::vector<uint8_t> bytes = online::encodeQueuedScore(q);
  online::QueuedScore back;
  std::string error;
  ASSERT_TRUE(online::decodeQueuedScore(bytes, back, error)) << error;
  EXPECT_EQ(back.name, "Ann");
  EXPECT_EQ(back.score, 4200);
  EXPECT_EQ(back.bundle, q.bundle);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"cut in the name", {bytes.begin(), bytes.begin() + 12}},
      {"cut in the replays", {bytes.begin(), bytes.end() - 1}},
      {"a byte after it", bytes},
      {"another magic", bytes},
      {"a newer version", bytes},
      {"no score", online::encodeQueuedScore({"Ann", 0, {}, {}})},
      {"no name", online::encodeQueuedScore({"", 10, {}, {}})},
  };
  cases[3].bytes.push_back(0);
  cases[4].bytes[0] = 'X';
  cases[5].bytes[8] = 2;
  for (const Case& c : cases) {
    online::QueuedScore out;
    EXPECT_FALSE(online::decodeQueuedScore(c.bytes, out, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // A longer length than the bytes that follow is refused without reading past them.
  std::vector<uint8_t> lying = bytes;
  lying[8 + 2 + 1 + 3 + 4] = 0xFF;
  EXPECT_FALSE(online::decodeQueuedScore(lying, back, error));
}

TEST(ScoreQueue, KeptInOrderAndDamagedFilesAreSetAside) {
  TempDir dir;
  const fs::path queue = dir.path() / online::kScoreQueueFolder;
  common::Log log;
  log.openLog(dir.path() / "log.txt", "test");
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(online::queueScore(queue, {"P" + std::to_string(i), 100 * i, {}, {}}));
  std::ofstream(queue / "score-000000000000-000.kvs", std::ios::binary) << "garbage";
  const auto kept = online::readScoreQueue(queue, log);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].name, "P1");
  EXPECT_EQ(kept[1].name, "P2");
  EXPECT_EQ(kept[2].name, "P3");
  EXPECT_TRUE(fs::exists(queue / "score-000000000000-000.damaged"));
  log.closeLog();
  EXPECT_NE(online_test::readText(dir.path() / "log.txt").find("set aside"), std::string::npos);
}

// One contact reads a bounded part of the queue, the oldest first: at most so many
// scores, and at most so many bytes of their files; the rest is sent at the next contact.
// Every file, with its bundle of up to 16 MiB, was read before any was sent.
TEST(ScoreQueue, AContactReadsABoundedPartOldestFirst) {
  TempDir dir;
  const fs::path queue = dir.path() / online::kScoreQueueFolder;
  common::Log log;
  log.openLog(dir.path() / "log.txt", "test");
  const size_t many = online::kMaxScoresPerContact + 2;
  for (size_t i = 1; i <= many; ++i) ASSERT_TRUE(online::queueScore(queue, {"P" + std::to_string(i), int32_t(i), {}, {}}));
  auto kept = online::readScoreQueue(queue, log);
  ASSERT_EQ(kept.size(), online::kMaxScoresPerContact);
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].name, "P" + std::to_string(i + 1));

  // Bytes: three games of 12 MiB are more than one contact reads; the two oldest fit.
  const fs::path big = dir.path() / "big";
  for (const char* name : {"Ann", "Bob", "Cy"})
    ASSERT_TRUE(online::queueScore(big, {name, 100, std::vector<uint8_t>(12u << 20, 7), {}}));
  kept = online::readScoreQueue(big, log);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].name, "Ann");
  EXPECT_EQ(kept[1].name, "Bob");
  kept.clear();

  ServerProcess server(dir.path() / "host");
  ASSERT_TRUE(server.running());
  EXPECT_EQ(online::sendScoreQueue(queue, server.url(), false, log).sent, int(online::kMaxScoresPerContact));
  EXPECT_EQ(filesIn(queue).size(), many - online::kMaxScoresPerContact);
  EXPECT_EQ(online::sendScoreQueue(queue, server.url(), false, log).sent, int(many - online::kMaxScoresPerContact));
  EXPECT_TRUE(filesIn(queue).empty());
}

TEST(ScoreQueue, SentOnceInOrderWhenAHostAnswersAndKeptWhenNoneDoes) {
  TempDir dir;
  const fs::path queue = dir.path() / online::kScoreQueueFolder;
  common::Log log;
  log.openLog(dir.path() / "log.txt", "test");
  ASSERT_TRUE(online::queueScore(queue, {"Ann", 300, {}, {}}));
  ASSERT_TRUE(online::queueScore(queue, {"Bob", 200, {}, {}}));

  {
    // A closed port: nothing answers, nothing is lost.
    ServerProcess gone(dir.path() / "gone");
    ASSERT_TRUE(gone.running());
    const std::string url = gone.url();
    gone.killNow();
    const online::QueueSent none = online::sendScoreQueue(queue, url, false, log);
    EXPECT_TRUE(none.stopped);
    EXPECT_EQ(none.sent, 0);
    EXPECT_EQ(filesIn(queue).size(), 2u);
  }

  ServerProcess server(dir.path() / "host");
  ASSERT_TRUE(server.running());
  const online::QueueSent done = online::sendScoreQueue(queue, server.url(), false, log);
  EXPECT_FALSE(done.stopped);
  EXPECT_EQ(done.sent, 2);
  EXPECT_TRUE(filesIn(queue).empty());
  const auto requests = server.requests(2);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].find("name=Ann"), std::string::npos) << requests[0];
  EXPECT_NE(requests[1].find("name=Bob"), std::string::npos) << requests[1];
  // Once: a second contact has nothing left to send.
  EXPECT_EQ(online::sendScoreQueue(queue, server.url(), false, log).sent, 0);
  EXPECT_EQ(server.requests().size(), 2u);
  online::HighscoreTable table;
  bool verifies = true;
  ASSERT_TRUE(online::downloadTopTen(table, server.url(), log, &verifies));
  EXPECT_FALSE(verifies);  // a plain host takes no uploads
  EXPECT_STREQ(table.entries[0].name, "Ann");
}

TEST(ScoreQueue, AVerifyingHostSaysSoOnItsList) {
  TempDir dir;
  ServerProcess server(dir.path(), {"--verify", "--campaign", KORVANA_CAMPAIGN_ARCHIVE});
  ASSERT_TRUE(server.running());
  common::Log log;
  log.openLog(dir.path() / "log.txt", "test");
  online::HighscoreTable table;
  bool verifies = false;
  ASSERT_TRUE(online::downloadTopTen(table, server.url(), log, &verifies));
  EXPECT_TRUE(verifies);
  // No host at all: the list did not come.
  EXPECT_FALSE(online::downloadTopTen(table, "http://127.0.0.1:1", log, &verifies));
}

TEST(ScoreQueue, UploadTimeFitsTheBundle) {
  // A small bundle: the usual request time and the host's time to play the replays again.
  EXPECT_EQ(online::replayUploadTimeoutMs(0), platform::kHttpRequestTimeoutMs + 20000);
  EXPECT_EQ(online::replayUploadTimeoutMs(64 * 1024), platform::kHttpRequestTimeoutMs + 1000 + 20000);
  // The largest bundle: no longer than the host waits for a body, then the answer.
  EXPECT_EQ(online::replayUploadTimeoutMs(16u << 20), 30000 + 20000);
}

TEST(HttpHeaders, LookedUpByNameInAnyCase) {
  platform::HttpReply reply;
  reply.headers = {"Content-Type: text/plain", "X-Korvana-Verifies:  replays", "Empty:"};
  EXPECT_EQ(reply.header("x-korvana-verifies"), "replays");
  EXPECT_EQ(reply.header("Content-Type"), "text/plain");
  EXPECT_EQ(reply.header("Empty"), "");
  EXPECT_EQ(reply.header("Missing"), "");
  EXPECT_EQ(reply.header("Content"), "");
}

}  // namespace

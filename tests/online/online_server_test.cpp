// The game's client against the real korvana-server on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/log.h"
#include "common/score_digest.h"
#include "online/highscore.h"
#include "online_test_support.h"
#include "platform/http.h"

namespace {

using namespace online_test;

// Fixture giving each test a fresh server in its own temporary folder and a client log file there.
// dir_ is declared first, so it is built before server_ and log_ and destroyed after them: the
// server is stopped before its folder is removed.
class OnlineServer : public ::testing::Test {
 protected:
  // ASSERT_TRUE ends SetUp when the server reported no port, so no test body runs against a dead
  // URL.
  void SetUp() override {
    server_ = std::make_unique<ServerProcess>(dir_.path());
    ASSERT_TRUE(server_->running());
    log_.openLog(dir_.path() / "log.txt", "test");
  }
  // Closes the log before reading the file back. Nothing here reopens it, so call this once, at
  // the end of a test.
  std::string logText() {
    log_.closeLog();
    return readText(dir_.path() / "log.txt");
  }
  // sendHighscore takes playerName_ by reference. The tests check that it takes the sent name
  // after a send and keeps its old value when the score is 0.
  void send(const std::string& name, int score) {
    online::sendHighscore(score, name, playerName_, server_->url(), log_);
  }
  // Starts from a default table for downloadTopTen to fill. The last test shows that a failed
  // download leaves the given table as it was.
  online::HighscoreTable fetch() {
    online::HighscoreTable t;
    online::downloadTopTen(t, server_->url(), log_);
    return t;
  }

  TempDir dir_;
  std::unique_ptr<ServerProcess> server_;
  common::Log log_;
  std::string playerName_;
};

// On a fresh server the first entry reads back as score 0 with an empty name. After one send it
// holds that name and score.
TEST_F(OnlineServer, SendStoresTheScoreAndTheListComesBackWithIt) {
  online::HighscoreTable t = fetch();
  EXPECT_EQ(t.entries[0].score, 0);
  EXPECT_STREQ(t.entries[0].name, "");

  send("Ann Lee", 120);
  EXPECT_EQ(playerName_, "Ann Lee");
  t = fetch();
  EXPECT_STREQ(t.entries[0].name, "Ann Lee");
  EXPECT_EQ(t.entries[0].score, 120);

  std::string log = logText();
  // The expected text fixes the order (download, send, download) and the exact blank lines around
  // each message. A second check requires no warning anywhere in the log.
  EXPECT_NE(log.find("\nDownloading TOP 10\n\nSending highscore -> Ann Lee - 120\n\nDownloading TOP 10\n\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
}

// Twelve scores go in and the list must hold the ten best, highest first. The three 50s keep the
// order they were sent in (b, d, l), and the two lowest, h (2) and e (1), drop out.
TEST_F(OnlineServer, BestTenFirstEarlierFirstOnEqualScores) {
  const std::pair<const char*, int> sends[] = {{"a", 5},  {"b", 50}, {"c", 7},  {"d", 50}, {"e", 1},  {"f", 90},
                                               {"g", 3},  {"h", 2},  {"i", 60}, {"j", 40}, {"k", 4},  {"l", 50}};
  for (auto [name, score] : sends) send(name, score);
  online::HighscoreTable t = fetch();
  const std::pair<const char*, int> expected[] = {{"f", 90}, {"i", 60}, {"b", 50}, {"d", 50}, {"l", 50},
                                                  {"j", 40}, {"c", 7},  {"a", 5},  {"k", 4},  {"g", 3}};
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_STREQ(t.entries[i].name, expected[i].first) << i;
    EXPECT_EQ(t.entries[i].score, expected[i].second) << i;
  }
}

// These requests are built by hand and sent with httpGet, so the client's own checks play no part.
// Each must get status 400 and leave the list holding only Ann.
TEST_F(OnlineServer, RefusesBadSubmissionsAndKeepsTheList) {
  send("Ann", 120);
  const std::string base = server_->url() + "/highscore.php?action=put&";
  // The 31-character name is one longer than the 30 accepted below. "5x" is hashed as 5, so only
  // the trailing text is wrong. The last URL asks for an action other than put.
  const std::string bad[] = {
      base + "name=Bob&score=500&hash=" + common::highscoreDigest("Bob", 501),            // wrong digest
      base + "name=B%7Cob&score=500&hash=" + common::highscoreDigest("B|ob", 500),        // '|' in the name
      base + "name=B%23ob&score=500&hash=" + common::highscoreDigest("B#ob", 500),        // '#'
      base + "name=B%0Aob&score=500&hash=" + common::highscoreDigest("B\nob", 500),       // control character
      base + "name=&score=500&hash=" + common::highscoreDigest("", 500),                  // empty name
      base + "name=" + std::string(31, 'x') + "&score=500&hash=" + common::highscoreDigest(std::string(31, 'x'), 500),
      base + "name=Bob&score=0&hash=" + common::highscoreDigest("Bob", 0),                 // not above 0
      base + "name=Bob&score=-5&hash=" + common::highscoreDigest("Bob", -5),
      base + "name=Bob&score=5x&hash=" + common::highscoreDigest("Bob", 5),
      base + "name=Bob&score=500",                                                         // no digest
      server_->url() + "/highscore.php?action=drop&name=Bob&score=500&hash=" + common::highscoreDigest("Bob", 500),
  };
  for (const auto& url : bad) {
    platform::HttpReply reply = platform::httpGet(url, 4096);
    EXPECT_EQ(reply.result, platform::HttpResult::HttpError) << url;
    EXPECT_EQ(reply.status, 400) << url;
  }
  online::HighscoreTable t = fetch();
  EXPECT_STREQ(t.entries[0].name, "Ann");
  // An empty second entry shows that none of the refused requests added a row.
  EXPECT_STREQ(t.entries[1].name, "");
  // The longest name the game can type is taken.
  send(std::string(30, 'z'), 7);
  // Thirty characters read back whole, as the second entry below Ann's 120.
  EXPECT_STREQ(fetch().entries[1].name, std::string(30, 'z').c_str());
}

// A score of 0 makes sendHighscore do nothing: the player name keeps its value, no sending is
// logged, and the server answers only the download.
TEST_F(OnlineServer, ScoreZeroSendsNothing) {
  playerName_ = "before";
  send("Ann", 0);
  EXPECT_EQ(playerName_, "before");
  fetch();
  // A put would have been answered before the download, so it would show up here as a second line.
  auto requests = server_->requests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], "GET /highscore.php 200");
  EXPECT_EQ(logText().find("Sending"), std::string::npos);
}

// Without a server both calls only log a warning. The table keeps its first entry, and no section
// headers for downloading or sending are written.
TEST(OnlineNoServer, ClosedPortLogsAndLeavesTheTable) {
  TempDir dir;
  common::Log log;
  log.openLog(dir.path() / "log.txt", "test");
  online::HighscoreTable t;
  std::string("Keep").copy(t.entries[0].name, 31);
  t.entries[0].score = 77;
  // A port nobody listens on: bind one, note it, close it.
  std::string url;
  {
    // The probe's destructor stops its server at the end of this block, which leaves url naming a
    // loopback port with no listener.
    ServerProcess probe(dir.path());
    ASSERT_TRUE(probe.running());
    url = probe.url();
  }
  online::downloadTopTen(t, url, log);
  std::string name;
  online::sendHighscore(5, "Ann", name, url, log);
  log.closeLog();
  EXPECT_STREQ(t.entries[0].name, "Keep");
  EXPECT_EQ(t.entries[0].score, 77);
  std::string text = readText(dir.path() / "log.txt");
  // Both requests leave the warning alone, with no section around it.
  EXPECT_NE(text.find("\nWARNING : Unable to connect to internet\nWARNING : Unable to connect to internet\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Downloading TOP 10"), std::string::npos) << text;
  EXPECT_EQ(text.find("Sending highscore"), std::string::npos) << text;
}

}  // namespace

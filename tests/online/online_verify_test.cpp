// The verified top ten: korvana-server --verify on loopback with the build's campaign
// archive, the game's client sending scores and uploading the replays of the campaign
// game that made them. Replays are made by the core's recorder from the campaign's
// stored winning clicks.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/log.h"
#include "gameplay/headless.h"
#include "gameplay/replay.h"
#include "levelfiles/dpack.h"
#include "levelfiles/map_file.h"
#include "online/highscore.h"
#include "online_test_support.h"
#include "platform/http.h"

namespace {

using namespace online_test;

const fs::path kArchive = KORVANA_CAMPAIGN_ARCHIVE;

// The stored winning clicks of campaign level n (the n-th map of the sources, by name).
std::vector<gameplay::ReplayClick> storedClicks(int n) {
  std::vector<fs::path> maps;
  for (const auto& e : fs::directory_iterator(KORVANA_CAMPAIGN_SOURCES))
    if (e.path().extension() == ".txt") maps.push_back(e.path());
  std::sort(maps.begin(), maps.end());
  std::vector<gameplay::ReplayClick> clicks;
  if (n < 1 || static_cast<size_t>(n) > maps.size()) return clicks;
  std::ifstream in(fs::path(maps[n - 1]).replace_extension(".clicks"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    gameplay::ReplayClick c;
    std::string button;
    if (line.empty() || line[0] == '#' || !(fields >> c.frame >> c.click.x >> c.click.y >> button)) continue;
    c.click.forward = button == "left";
    clicks.push_back(c);
  }
  return clicks;
}

// Campaign level n played headless at hard difficulty from score, as the game records it:
// with its stored clicks (or without), to its end or for at most frames frames (then left).
gameplay::Replay playLevel(int n, int32_t score, int frames = 100000, bool withClicks = true,
                           std::optional<std::vector<uint8_t>> mapFile = std::nullopt) {
  if (!mapFile) mapFile = levelfiles::readPackEntryToMemory(kArchive, "level" + std::to_string(n));
  EXPECT_TRUE(mapFile.has_value());
  gameplay::World w;
  EXPECT_TRUE(levelfiles::loadLevelMapFromMemory(*mapFile, w.map));
  gameplay::HeadlessStart start;
  start.campaignLevel = n;
  start.difficulty = 3;
  start.score = score;
  gameplay::Events events;
  gameplay::startHeadlessLevel(w, start, events);
  gameplay::ReplayRecorder recorder;
  recorder.begin(w, *mapFile, start.startMs);
  const auto clicks = withClicks ? storedClicks(n) : std::vector<gameplay::ReplayClick>{};
  std::optional<gameplay::Replay> done;
  gameplay::runHeadless(
      w, frames,
      [&](int frame, const gameplay::World&, gameplay::FrameInput& in) {
        gameplay::fixedRateClock(start.startMs, 70, frame, in);
        for (const auto& c : clicks)
          if (c.frame == static_cast<uint32_t>(frame)) in.clicks.push_back(c.click);
      },
      [&](int, const gameplay::FrameInput& in, const gameplay::FrameResult& result) {
        if (auto r = recorder.step(in, result, w)) done = std::move(r);
      });
  if (!done) done = recorder.end(w);
  return *done;
}

std::vector<uint8_t> bundleOf(const std::vector<gameplay::Replay>& replays) {
  std::vector<std::vector<uint8_t>> files;
  for (const auto& r : replays) files.push_back(gameplay::encodeReplay(r));
  return gameplay::encodeReplayBundle(files);
}

class VerifiedTopTen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One campaign game: levels 1 and 2 won, level 3 left after a few seconds.
    game_ = new std::vector<gameplay::Replay>;
    int32_t score = 0;
    for (int n = 1; n <= 3; ++n) {
      game_->push_back(playLevel(n, score, n == 3 ? 300 : 100000));
      score = game_->back().result.score;
    }
  }
  static void TearDownTestSuite() { delete game_; }

  void SetUp() override {
    ASSERT_GE(levelfiles::countPackEntries(kArchive), 4) << "no campaign in " << kArchive;
    ASSERT_EQ((*game_)[0].result.end, gameplay::ReplayEnd::Won);
    ASSERT_EQ((*game_)[1].result.end, gameplay::ReplayEnd::Won);
    server_ = std::make_unique<ServerProcess>(dir_.path(), std::vector<std::string>{"--verify", "--campaign",
                                                                                    kArchive.string()});
    ASSERT_TRUE(server_->running());
    log_.openLog(dir_.path() / "log.txt", "test");
  }

  int32_t finalScore() const { return game_->back().result.score; }
  void send(const std::string& name, int32_t score) {
    std::string player;
    online::sendHighscore(score, name, player, server_->url(), log_);
  }
  void upload(const std::string& name, int32_t score, const std::vector<uint8_t>& bundle) {
    online::uploadReplays(bundle, score, name, server_->url(), log_);
  }
  bool listed(const std::string& name, int32_t score) {
    online::HighscoreTable t;
    online::downloadTopTen(t, server_->url(), log_);
    for (const auto& e : t.entries)
      if (name == e.name && e.score == score) return true;
    return false;
  }
  std::string logText() {
    log_.closeLog();
    return readText(dir_.path() / "log.txt");
  }

  static std::vector<gameplay::Replay>* game_;
  TempDir dir_;
  std::unique_ptr<ServerProcess> server_;
  common::Log log_;
};

std::vector<gameplay::Replay>* VerifiedTopTen::game_ = nullptr;

TEST_F(VerifiedTopTen, AScoreIsListedOnlyWithTheReplaysOfItsGame) {
  ASSERT_GT(finalScore(), 0);
  send("Forger", finalScore());  // a correct digest, and nothing behind it
  send("Ann", finalScore());
  upload("Ann", finalScore(), bundleOf(*game_));
  EXPECT_TRUE(listed("Ann", finalScore()));
  EXPECT_FALSE(listed("Forger", finalScore()));
  const std::string out = server_->output();
  EXPECT_NE(out.find("waiting Forger " + std::to_string(finalScore())), std::string::npos) << out;
  EXPECT_NE(out.find("verified Ann " + std::to_string(finalScore())), std::string::npos) << out;
  EXPECT_EQ(logText().find("WARNING"), std::string::npos);

  // Replays for a score nobody submitted, or sent twice, prove nothing.
  upload("Ann", finalScore(), bundleOf(*game_));
  upload("Bob", finalScore(), bundleOf(*game_));
  EXPECT_FALSE(listed("Bob", finalScore()));
}

TEST_F(VerifiedTopTen, GamesThatDoNotHoldTogetherAreDropped) {
  const std::vector<gameplay::Replay>& g = *game_;
  gameplay::Replay noFirstClick = g[0];
  noFirstClick.clicks.erase(noFirstClick.clicks.begin());
  // Level 2's map with the same cells, compressed otherwise: not the host's bytes.
  std::vector<uint8_t> inflated, otherBytes;
  ASSERT_EQ(levelfiles::inflateMemory(g[1].start.mapFile, inflated, 1 << 24), 0);
  ASSERT_EQ(levelfiles::deflateMemory(inflated, otherBytes, 1), 0);
  ASSERT_NE(otherBytes, g[1].start.mapFile);
  const gameplay::Replay foreign = playLevel(2, g[0].result.score, 100000, true, otherBytes);
  ASSERT_EQ(foreign.result.score, g[1].result.score);
  // Level 3 again after the left run, at a score the game never stood at.
  const gameplay::Replay restartedHigh = playLevel(3, g[2].start.score + 425, 300);
  std::mt19937 rng(3);
  std::vector<uint8_t> noise(5000);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());

  struct Case {
    const char* name;
    std::vector<uint8_t> bundle;
    int32_t score;
    const char* reason;
  };
  const Case cases[] = {
      {"a gap", bundleOf({g[0], g[2]}), finalScore(), "level 2 was next"},
      {"a start above 0", bundleOf({g[1], g[2]}), finalScore(), "not 0"},
      {"a foreign map", bundleOf({g[0], foreign, g[2]}), finalScore(), "not played on the host's map"},
      {"a doctored click", bundleOf({noFirstClick, g[1], g[2]}), finalScore(), "diverges at frame"},
      {"another score", bundleOf(g), finalScore() + 425, "replays end at score"},
      {"a restart above the level's start", bundleOf({g[0], g[1], g[2], restartedHigh}), restartedHigh.result.score,
       "starts at score"},
      {"noise", noise, finalScore(), "not a replay bundle"},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "Player" + std::to_string(++i);
    send(name, c.score);
    upload(name, c.score, c.bundle);
    EXPECT_FALSE(listed(name, c.score));
    const std::string out = server_->output();
    const std::string line = "dropped " + name + " " + std::to_string(c.score) + ": ";
    const size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NE(out.substr(at, out.find('\n', at) - at).find(c.reason), std::string::npos) << out.substr(at, 200);
  }
  // The client only logs that its replays were refused.
  EXPECT_NE(logText().find("WARNING : Replays not sent: HTTP status 422"), std::string::npos);
}

// A game may end on the results panel (its Menu) after a level won or lost, and a level
// left from the pause menu may be restarted at the score it started with.
TEST_F(VerifiedTopTen, GamesEndedOnTheResultsPanelOrRestartedAreListed) {
  const std::vector<gameplay::Replay>& g = *game_;
  const gameplay::Replay lost = playLevel(3, g[1].result.score, 100000, false);
  ASSERT_EQ(lost.result.end, gameplay::ReplayEnd::Lost);
  ASSERT_GT(lost.result.score, 0);  // the host takes no score of 0
  const gameplay::Replay restarted = playLevel(3, g[2].start.score, 100000);
  ASSERT_EQ(restarted.result.end, gameplay::ReplayEnd::Won);
  struct Case {
    const char* name;
    std::vector<gameplay::Replay> runs;
  };
  const Case cases[] = {
      {"Menu after a won level", {g[0], g[1]}},
      {"Menu after a lost level", {g[0], g[1], lost}},
      {"a restart after a left level", {g[0], g[1], g[2], restarted}},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "Panel" + std::to_string(++i);
    const int32_t score = c.runs.back().result.score;
    send(name, score);
    upload(name, score, bundleOf(c.runs));
    EXPECT_TRUE(listed(name, score)) << server_->output();
  }
}

// Sends a request of headers and then body bytes (or chunks) for as long as the server
// reads them; returns what was sent by the time its answer came, and the answer.
struct Flood {
  size_t sent = 0;
  std::string answer;
};
Flood flood(int port, bool chunked, size_t total) {
  Flood f;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return f;
  }
  std::string head = std::string("POST ") + gameplay::kReplayUploadPath + "?name=Ann&score=1&hash=x HTTP/1.1\r\n" +
                     "Host: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n" +
                     (chunked ? std::string("Transfer-Encoding: chunked\r\n") :
                                "Content-Length: " + std::to_string(total) + "\r\n") + "\r\n";
  send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  const std::string piece = chunked ? "10000\r\n" + std::string(0x10000, 'x') + "\r\n" : std::string(0x10000, 'x');
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  size_t offset = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, static_cast<short>(POLLIN | (f.sent < total ? POLLOUT : 0)), 0};
    if (poll(&p, 1, 200) <= 0) continue;
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[4096];
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n > 0) f.answer.append(buf, static_cast<size_t>(n));
      if (n <= 0 || f.answer.find("\r\n\r\n") != std::string::npos) break;
      continue;
    }
    const ssize_t n = send(fd, piece.data() + offset, piece.size() - offset, MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN) break;
    if (n > 0) {
      f.sent += static_cast<size_t>(n);
      offset = (offset + static_cast<size_t>(n)) % piece.size();
    }
  }
  close(fd);
  return f;
}

TEST_F(VerifiedTopTen, AHundredMegabyteUploadIsCutOffEarly) {
  const int port = std::stoi(server_->url().substr(server_->url().rfind(':') + 1));
  constexpr size_t kHundredMb = size_t(100) << 20;
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "with its length");
    const Flood f = flood(port, chunked, kHundredMb);
    EXPECT_EQ(f.answer.rfind("HTTP/1.1 413", 0), 0u) << f.answer;
    // The limit and what the sockets buffer, far below the whole upload.
    EXPECT_LT(f.sent, gameplay::kMaxBundleBytes + (size_t(16) << 20)) << f.sent;
  }
  // And the host goes on.
  send("Ann", finalScore());
  upload("Ann", finalScore(), bundleOf(*game_));
  EXPECT_TRUE(listed("Ann", finalScore()));
}

TEST(PlainTopTen, WithoutVerifyScoresAreListedAtOnceAndUploadsAreUnknown) {
  TempDir dir;
  ServerProcess server(dir.path());
  ASSERT_TRUE(server.running());
  common::Log log;
  log.openLog(dir.path() / "log.txt", "test");
  std::string player;
  online::sendHighscore(1200, "Ann", player, server.url(), log);
  online::HighscoreTable t;
  online::downloadTopTen(t, server.url(), log);
  EXPECT_STREQ(t.entries[0].name, "Ann");
  EXPECT_EQ(t.entries[0].score, 1200);
  const std::vector<uint8_t> bundle = gameplay::encodeReplayBundle({});
  const platform::HttpReply reply = platform::httpPost(online::replayUploadUrl(server.url(), "Ann", 1200), bundle,
                                                       "application/octet-stream", 4096);
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(server.output().find("waiting"), std::string::npos);
}

}  // namespace

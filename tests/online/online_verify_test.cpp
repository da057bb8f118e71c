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
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "gameplay/headless.h"
#include "gameplay/replay.h"
#include "protocol/web_host.h"
#include "levelfiles/dpack.h"
#include "levelfiles/map_file.h"
#include "online/highscore.h"
#include "common/score_digest.h"
#include "campaign_games.h"
#include "online_test_support.h"
#include "platform/http.h"
#include "proc_memory.h"
#include "replay_check.h"
#include "score_store.h"
#include "time_factor.h"
#include <httplib.h>
#include <thread>

namespace {

using namespace online_test;

const fs::path kArchive = KORVANA_CAMPAIGN_ARCHIVE;

gameplay::Replay playLevel(int n, int32_t score, int frames = 100000, bool withClicks = true,
                           std::optional<std::vector<uint8_t>> mapFile = std::nullopt) {
  return campaign_games::playLevel(kArchive, KORVANA_CAMPAIGN_SOURCES, n, score, frames, withClicks, std::move(mapFile));
}
using campaign_games::bundleOf;

size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Waits until every job queued for name and score has its verdict line.
void waitForVerdicts(const ServerProcess& server, const std::string& name, int32_t score) {
  const std::string key = name + " " + std::to_string(score);
  const auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(90));
  for (;;) {
    const std::string out = server.output();
    if (countOf(out, "verified " + key + "\n") + countOf(out, "dropped " + key + ": ") >=
        countOf(out, "queued " + key + ": "))
      return;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "no verdict on " << key << ":\n" << out;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The job id of the last upload queued for name and score, from the host's output.
std::string jobOf(const std::string& out, const std::string& name, int32_t score) {
  const std::string line = "queued " + name + " " + std::to_string(score) + ": job ";
  const size_t at = out.rfind(line);
  if (at == std::string::npos) return "";
  return out.substr(at + line.size(), out.find('\n', at) - at - line.size());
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
  // Uploads as the game does; when the host queued a job for it, waits for the verdict.
  void upload(const std::string& name, int32_t score, const std::vector<uint8_t>& bundle) {
    online::uploadReplays(bundle, score, name, server_->url(), log_);
    waitForVerdicts(*server_, name, score);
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
  // The game's upload was taken (no warning); the verdict is the job's to tell.
  EXPECT_EQ(logText().find("WARNING"), std::string::npos);
  httplib::Client client("127.0.0.1", server_->port());
  const std::string job = jobOf(server_->output(), "Player1", finalScore());
  ASSERT_FALSE(job.empty());
  auto state = client.Get("/verify.php?job=" + job);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->body.rfind("dropped: replay 2 (level 3) follows level 1 won: level 2 was next", 0), 0u)
      << state->body;
  for (const char* bad : {"/verify.php?job=999999", "/verify.php?job=x", "/verify.php"}) {
    auto res = client.Get(bad);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, std::string(bad).find("999") != std::string::npos ? 404 : 400) << bad;
  }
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

// Level 3 won, its replay taken over half-way and played on without a click to a loss: an
// ordinary run to the host, and the game that ends with it on the results panel is listed.
TEST_F(VerifiedTopTen, AGameEndingOnALevelTakenOverFromItsReplayIsListed) {
  const std::vector<gameplay::Replay>& g = *game_;
  const gameplay::Replay won = playLevel(3, g[1].result.score);
  ASSERT_EQ(won.result.end, gameplay::ReplayEnd::Won);
  gameplay::TakeOver how;
  how.frame = won.frames() / 2;
  gameplay::TakeOverRun out;
  std::string error;
  gameplay::World w;
  ASSERT_TRUE(gameplay::takeOverReplay(won, how, {}, w, out, error)) << error;
  ASSERT_EQ(out.replay.result.end, gameplay::ReplayEnd::Lost);
  ASSERT_GT(out.replay.result.score, 0);  // the host takes no score of 0
  const int32_t score = out.replay.result.score;
  send("Taker", score);
  upload("Taker", score, bundleOf({g[0], g[1], out.replay}));
  EXPECT_TRUE(listed("Taker", score)) << server_->output();
  EXPECT_NE(server_->output().find("verified Taker " + std::to_string(score) + "\n"), std::string::npos);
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
  std::string head = std::string("POST ") + protocol::kReplayUploadPath + "?name=Ann&score=1&hash=x HTTP/1.1\r\n" +
                     "Host: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n" +
                     (chunked ? std::string("Transfer-Encoding: chunked\r\n") :
                                "Content-Length: " + std::to_string(total) + "\r\n") + "\r\n";
  send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  const std::string piece = chunked ? "10000\r\n" + std::string(0x10000, 'x') + "\r\n" : std::string(0x10000, 'x');
  const auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(120));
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

// A connected socket to the host, blocking.
int connectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Everything the host sends until it closes the connection or timeoutMs passes.
std::string answerOf(int fd, int timeoutMs) {
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::milliseconds(timeoutMs));
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) break;
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, size_t(n));
    const size_t end = answer.find("\r\n\r\n"), length = answer.find("Content-Length: ");
    if (end != std::string::npos && length < end &&
        answer.size() >= end + 4 + std::stoul(answer.substr(length + 16)))
      break;
  }
  return answer;
}

std::string uploadHead(const std::string& name, int32_t score, const std::string& framing) {
  return std::string("POST ") + online::replayUploadUrl("", name, score) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
         "Content-Type: application/octet-stream\r\n" + framing + "\r\n";
}

// An upload body that comes slowly, but within the documented 30 s, is taken whole and
// verified: longer than the 10 s every other request gets.
TEST_F(VerifiedTopTen, ASlowUploadWithinItsDeadlineIsVerified) {
  send("Ann", finalScore());
  const std::vector<uint8_t> bundle = bundleOf(*game_);
  const std::string body(bundle.begin(), bundle.end());
  const int fd = connectTo(server_->port());
  ASSERT_GE(fd, 0);
  const std::string head = uploadHead("Ann", finalScore(), "Content-Length: " + std::to_string(body.size()) + "\r\n");
  const size_t half = body.size() / 2;
  ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), ssize_t(head.size()));
  ASSERT_EQ(::send(fd, body.data(), half, MSG_NOSIGNAL), ssize_t(half));
  // A slow line: the rest comes after 12 s.
  std::this_thread::sleep_for(std::chrono::seconds(12));
  ::send(fd, body.data() + half, body.size() - half, MSG_NOSIGNAL);
  const std::string answer = answerOf(fd, 60000);
  close(fd);
  EXPECT_EQ(answer.rfind("HTTP/1.1 202", 0), 0u) << answer;
  waitForVerdicts(*server_, "Ann", finalScore());
  EXPECT_TRUE(listed("Ann", finalScore()));
}

// A body that does not arrive whole is never verified, and the score it was for still
// waits for its replays.
TEST_F(VerifiedTopTen, AnUploadCutShortIsNotVerified) {
  send("Ann", finalScore());
  const std::vector<uint8_t> bundle = bundleOf(*game_);
  const std::string body(bundle.begin(), bundle.end());
  for (bool chunked : {true, false}) {
    SCOPED_TRACE(chunked ? "chunked" : "with its length");
    const int fd = connectTo(server_->port());
    ASSERT_GE(fd, 0);
    const size_t half = body.size() / 2;
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", half);
    const std::string bytes =
        chunked ? uploadHead("Ann", finalScore(), "Transfer-Encoding: chunked\r\n") + size + body.substr(0, half) + "\r\n"
                : uploadHead("Ann", finalScore(), "Content-Length: " + std::to_string(body.size()) + "\r\n") +
                      body.substr(0, half);
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    shutdown(fd, SHUT_WR);  // the client is gone half-way
    const std::string answer = answerOf(fd, 30000);
    close(fd);
    EXPECT_EQ(answer.find("HTTP/1.1 422"), std::string::npos) << answer;
  }
  const std::string out = server_->output();
  EXPECT_EQ(out.find("dropped Ann"), std::string::npos) << out;
  upload("Ann", finalScore(), bundle);
  EXPECT_TRUE(listed("Ann", finalScore())) << server_->output();
}

// The processor time a process has used so far, in seconds.
double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  long user = 0, system = 0;
  fields >> user >> system;
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// A game of lost level-1 runs, each of them played again in full: the costliest work a
// bundle of the campaign's own map can ask for (the game is refused only at its end),
// about `frames` frames of it.
std::vector<uint8_t> costlyBundle(size_t frames) {
  const gameplay::Replay lost = playLevel(1, 0, 100000, false);
  EXPECT_EQ(lost.result.end, gameplay::ReplayEnd::Lost);
  const std::vector<uint8_t> file = gameplay::encodeReplay(lost);
  const size_t fit = (gameplay::kMaxBundleBytes - gameplay::kBundleHeaderBytes) / (file.size() + 4);
  const size_t count = std::clamp<size_t>(frames / lost.frames(), 1, fit);
  return gameplay::encodeReplayBundle(std::vector<std::vector<uint8_t>>(count, file));
}

// A campaign game whose first replay carries `extra` clicks more, all on a cell without
// an arrow, which the rules ignore: it proves its score as the game without them does.
std::vector<gameplay::Replay> withHarmlessClicks(const std::vector<gameplay::Replay>& game, size_t extra) {
  gameplay::Replay many = game[0];
  std::vector<gameplay::ReplayClick> clicks;
  for (uint32_t f = 0; f < many.frames() && clicks.size() < extra; ++f)
    for (int k = 0; k < 40 && clicks.size() < extra; ++k) clicks.push_back({f, {0, 1, true}});  // (0, 1): no arrow
  for (const auto& c : many.clicks) clicks.push_back(c);
  std::stable_sort(clicks.begin(), clicks.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
  many.clicks = std::move(clicks);
  std::vector<gameplay::Replay> g = game;
  g[0] = std::move(many);
  return g;
}

// Clicks count per request, as frames do: a replay of clicks past the bound is refused
// before it is played, though every click of it is harmless (on cells without arrows).
TEST_F(VerifiedTopTen, ClicksPerRequestAreBounded) {
  send("Ann", finalScore());
  upload("Ann", finalScore(), bundleOf(withHarmlessClicks(*game_, 70000)));
  EXPECT_FALSE(listed("Ann", finalScore()));
  const std::string out = server_->output();
  EXPECT_NE(out.find("dropped Ann " + std::to_string(finalScore()) + ": replay 1: more to play than the host plays"),
            std::string::npos)
      << out;
}

// What one address has played again is bounded too, per minute: past it, its uploads
// are still taken (202) but wait, pending, and their scores are not dropped.
TEST_F(VerifiedTopTen, WorkPerAddressIsBounded) {
  const std::vector<uint8_t> clicky = bundleOf(withHarmlessClicks(*game_, 60000));
  // What a game costs the workers, as they count it.
  const int64_t work = server::checkWork(server::checkCampaignGame(clicky, kArchive, finalScore()));
  server_.reset();
  server_ = std::make_unique<ServerProcess>(
      dir_.path(), std::vector<std::string>{"--verify", "--campaign", kArchive.string(), "--frames-per-minute",
                                            std::to_string(work * 5 / 2)});
  ASSERT_TRUE(server_->running());
  std::vector<long> statuses;
  for (int i = 0; i < server::kMaxOpenJobsPerAddress; ++i) {
    const std::string name = "Clicker" + std::to_string(i);
    send(name, finalScore());
    statuses.push_back(platform::httpPost(online::replayUploadUrl(server_->url(), name, finalScore()), clicky,
                                          "application/octet-stream", 4096).status);
  }
  EXPECT_EQ(statuses, std::vector<long>(size_t(server::kMaxOpenJobsPerAddress), 202)) << server_->output();
  // Three games fit in the minute's work; the fourth waits.
  ASSERT_TRUE(server_->waitForOutput("verified Clicker2 " + std::to_string(finalScore()))) << server_->output();
  EXPECT_TRUE(listed("Clicker2", finalScore()));
  httplib::Client client("127.0.0.1", server_->port());
  for (const char* name : {"Clicker3"}) {
    auto state = client.Get("/verify.php?job=" + jobOf(server_->output(), name, finalScore()));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->body, "pending\n") << name;
  }
  EXPECT_EQ(server_->output().find("dropped Clicker"), std::string::npos) << server_->output();
}

// Uploads wait for the checking thread, never the workers that answer the game: while
// 24 costly games wait to be checked one after another, a list and a put are answered at
// once. A host that checks them on its request workers answers only after many of them
// (about a second each); one that keeps them apart answers while one or two are checked.
TEST_F(VerifiedTopTen, UploadsBeingCheckedHoldNoRequestWorker) {
  const std::vector<uint8_t> costly = costlyBundle(60000);
  std::vector<std::thread> uploads;
  for (int i = 0; i < 24; ++i) {
    const std::string name = "Heavy" + std::to_string(i);
    send(name, 1000);
    uploads.emplace_back([url = server_->url(), name, &costly] {
      platform::httpPost(online::replayUploadUrl(url, name, 1000), costly, "application/octet-stream", 4096, 120000);
    });
  }
  // Checking is under way once the host has spent a second of processor time.
  const double cpuBefore = cpuSeconds(server_->pid());
  for (int i = 0; i < 600 && cpuSeconds(server_->pid()) - cpuBefore < 1.0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Games checked so far: the requests are answered between two of them, not after many.
  auto checked = [this] {
    const std::string out = server_->output();
    int n = 0;
    for (const char* done : {"verified Heavy", "dropped Heavy"})
      for (size_t at = out.find(done); at != std::string::npos; at = out.find(done, at + 1)) ++n;
    return n;
  };
  const int checkedBefore = checked();
  const bool listAnswered =
      platform::httpGet(online::listRequestUrl(server_->url()), 4096).result == platform::HttpResult::Ok;
  send("Ann", 1200);
  const int checkedWhileAnswering = checked() - checkedBefore;
  EXPECT_TRUE(listAnswered);
  EXPECT_NE(server_->output().find("waiting Ann 1200"), std::string::npos);
  EXPECT_LE(checkedWhileAnswering, 2) << "the requests waited for games being checked";
  server_.reset();  // the uploads still waiting end with the host
  for (auto& t : uploads) t.join();
}

// The game's client gives an upload the time its size needs: a host that takes 1.5 MB
// at about 100 KB a second (15 s, past the 10 s of other requests) gets all of it.
TEST(ReplayUpload, AnUploadGetsTheTimeItsSizeNeeds) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int small = 16 * 1024;
  setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string host = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  const std::vector<uint8_t> bundle(1500 * 1000, 7);
  size_t received = 0;
  std::thread slowHost([&] {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    std::string head;
    char buf[10000];
    const auto started = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      if (head.find("\r\n\r\n") == std::string::npos) {
        head.append(buf, size_t(n));
        const size_t end = head.find("\r\n\r\n");
        if (end != std::string::npos) received = head.size() - end - 4;
      } else {
        received += size_t(n);
      }
      if (received >= bundle.size()) {
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nOK\n";
        ::send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(90));  // a slow line: about 100 KB a second
    }
    close(fd);
  });
  TempDir dir;
  common::Log log;
  log.openLog(dir.path() / "log.txt", "test");
  online::uploadReplays(bundle, 1200, "Ann", host, log);
  slowHost.join();
  close(listener);
  log.closeLog();
  EXPECT_EQ(received, bundle.size());
  EXPECT_EQ(readText(dir.path() / "log.txt").find("Replays not sent"), std::string::npos)
      << readText(dir.path() / "log.txt");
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

namespace {

// Jobs, workers and records on a store that hosts and workers share.
class SharedStoreVerify : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Level 1 lost (no clicks) `retries` times, then levels 1 and 2 won and 3 left: a
    // proper game whose length the lost runs set.
    lost_ = new gameplay::Replay(playLevel(1, 0, 100000, false));
    game_ = new std::vector<gameplay::Replay>;
    int32_t score = 0;
    for (int n = 1; n <= 3; ++n) {
      game_->push_back(playLevel(n, score, n == 3 ? 300 : 100000));
      score = game_->back().result.score;
    }
  }
  static void TearDownTestSuite() {
    delete lost_;
    delete game_;
  }
  void SetUp() override {
    ASSERT_EQ(lost_->result.end, gameplay::ReplayEnd::Lost);
    ASSERT_EQ(lost_->result.score, 0);
    store_ = storeFor(dir_.path());
    ASSERT_FALSE(store_.empty());
    fs::create_directories(dir_.path() / "files");
  }

  static std::vector<uint8_t> gameWithRetries(int retries) {
    std::vector<gameplay::Replay> runs(size_t(retries), *lost_);
    runs.insert(runs.end(), game_->begin(), game_->end());
    return bundleOf(runs);
  }
  static int32_t finalScore() { return game_->back().result.score; }

  std::unique_ptr<ServerProcess> host(const std::string& tag, std::vector<std::string> extra) {
    std::vector<std::string> args = {KORVANA_SERVER_BIN, "--port", "0", "--db", store_, "--files",
                                     (dir_.path() / "files").string(), "--verify", "--campaign", kArchive.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<ServerProcess>(dir_.path(), args, dir_.path() / (tag + ".out"), true);
  }
  std::unique_ptr<ServerProcess> worker(const std::string& tag, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {KORVANA_SERVER_BIN, "verify-worker", "--db", store_, "--campaign",
                                     kArchive.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<ServerProcess>(dir_.path(), args, dir_.path() / (tag + ".out"), false);
  }

  // A put and an upload from one client address (as a load balancer names it).
  static httplib::Result put(int port, const std::string& address, const std::string& name, int32_t score) {
    httplib::Client c("127.0.0.1", port);
    return c.Get("/highscore.php?action=put&name=" + name + "&score=" + std::to_string(score) +
                     "&hash=" + common::highscoreDigest(name, score),
                 {{"X-Forwarded-For", address}});
  }
  static httplib::Result upload(int port, const std::string& address, const std::string& name, int32_t score,
                                const std::vector<uint8_t>& bundle) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(30, 0);
    c.set_write_timeout(30, 0);
    return c.Post(online::replayUploadUrl("", name, score), {{"X-Forwarded-For", address}},
                  std::string(bundle.begin(), bundle.end()), "application/octet-stream");
  }
  static std::string get(int port, const std::string& target) {
    httplib::Client c("127.0.0.1", port);
    auto res = c.Get(target);
    return res ? std::to_string(res->status) + " " + res->body : "(no answer)";
  }

  // A run of these bytes listed in the store as a verified game's (as a worker lists it);
  // its job id.
  int64_t listRun(const std::string& run) {
    server::ScoreStore store;
    std::string error;
    EXPECT_TRUE(store.open(store_, error, 1)) << error;
    std::vector<server::DroppedScore> dropped;
    EXPECT_TRUE(store.holdPending("Big", 100, "192.0.2.1", dropped));
    const int64_t id = store.enqueueJob(
        "Big", 100, "192.0.2.1", std::span(reinterpret_cast<const uint8_t*>(run.data()), run.size()), dropped);
    EXPECT_GT(id, 0);
    bool ok = false;
    auto job = store.claimJob("test", std::chrono::seconds(30), 1 << 22, ok);
    EXPECT_TRUE(job && job->id == id);
    if (job) {
      server::JobVerdict listed;
      listed.ok = true;
      listed.frames = 1;
      EXPECT_EQ(store.finishJob(*job, listed), server::ScoreStore::Finish::Done);
    }
    return id;
  }

  static gameplay::Replay* lost_;
  static std::vector<gameplay::Replay>* game_;
  TempDir dir_;
  std::string store_;
};

gameplay::Replay* SharedStoreVerify::lost_ = nullptr;
std::vector<gameplay::Replay>* SharedStoreVerify::game_ = nullptr;

// A worker process killed (SIGKILL) in the middle of a job: its lease runs out, another
// worker takes the job and lists the score, once.
TEST_F(SharedStoreVerify, AJobOfAKilledWorkerIsVerifiedByAnotherOnce) {
  auto web = host("host", {"--verify-workers", "0", "--lease", "2"});
  ASSERT_TRUE(web->running()) << web->output();
  ASSERT_EQ(put(web->port(), "203.0.113.5", "Ann", finalScore())->status, 200);
  auto queued = upload(web->port(), "203.0.113.5", "Ann", finalScore(), gameWithRetries(300));
  ASSERT_TRUE(queued);
  ASSERT_EQ(queued->status, 202) << queued->body;
  const std::string job = queued->body.substr(4, queued->body.size() - 5);

  auto first = worker("first", {"--lease", "2"});
  ASSERT_TRUE(first->waitForOutput("playing Ann " + std::to_string(finalScore()) + ": job " + job + ", attempt 1"))
      << first->output();
  first->killNow();
  const auto killed = std::chrono::steady_clock::now();
  EXPECT_EQ(get(web->port(), "/verify.php?job=" + job), "200 pending\n");

  auto second = worker("second", {"--lease", "2"});
  ASSERT_TRUE(second->waitForOutput("verified Ann " + std::to_string(finalScore()) + "\n", 90000))
      << second->output();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
  EXPECT_NE(second->output().find("job " + job + ", attempt 2"), std::string::npos) << second->output();
  EXPECT_EQ(first->output().find("verified"), std::string::npos);
  EXPECT_EQ(get(web->port(), "/verify.php?job=" + job), "200 listed\n");
  EXPECT_EQ(get(web->port(), "/highscore.php"), "200 Ann|" + std::to_string(finalScore()) + "#");
  std::printf("the job was verified %.2f s after its first worker was killed (lease 2 s)\n", took);
}

// One address keeps the worker busy with long games up to its frame limit; another
// address's one honest game is played next, ahead of the flood's queued jobs, and the
// flood's jobs over the limit wait (pending), none dropped.
TEST_F(SharedStoreVerify, AnAddressAtItsFrameLimitDoesNotHoldUpAnother) {
  const std::vector<uint8_t> flood = gameWithRetries(150);
  size_t floodFrames = 0;
  for (const auto& r : *game_) floodFrames += r.frames();
  floodFrames += 150 * lost_->frames();
  // Two flood games fit in the limit, the third does not (counted as the workers count).
  const int64_t limit = server::checkWork(server::checkCampaignGame(flood, kArchive, finalScore())) * 3 / 2;
  auto web = host("host", {"--verify-workers", "1", "--trust-forwarded-for", "--frames-per-minute",
                           std::to_string(limit)});
  ASSERT_TRUE(web->running()) << web->output();
  const int32_t score = finalScore();
  std::vector<std::string> floodJobs;
  for (int i = 1; i <= 4; ++i) {
    const std::string name = "Flood" + std::to_string(i);
    ASSERT_EQ(put(web->port(), "192.0.2.1", name, score)->status, 200);
    auto res = upload(web->port(), "192.0.2.1", name, score, flood);
    ASSERT_TRUE(res && res->status == 202);
    floodJobs.push_back(res->body.substr(4, res->body.size() - 5));
  }
  ASSERT_EQ(put(web->port(), "198.51.100.7", "Honest", score)->status, 200);
  const size_t floodDoneBefore = countOf(web->output(), "verified Flood");
  const auto sent = std::chrono::steady_clock::now();
  auto res = upload(web->port(), "198.51.100.7", "Honest", score, bundleOf(*game_));
  ASSERT_TRUE(res && res->status == 202);
  ASSERT_TRUE(web->waitForOutput("verified Honest", 90000)) << web->output();
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();

  // At most the flood game being played when the honest one came went before it.
  const std::string out = web->output();
  EXPECT_LE(countOf(out.substr(0, out.find("verified Honest")), "verified Flood"), floodDoneBefore + 1) << out;
  // The second flood game is within the limit; the third and fourth wait for the next minute.
  ASSERT_TRUE(web->waitForOutput("verified Flood2", 90000)) << web->output();
  EXPECT_EQ(get(web->port(), "/verify.php?job=" + floodJobs[2]), "200 pending\n");
  EXPECT_EQ(get(web->port(), "/verify.php?job=" + floodJobs[3]), "200 pending\n");
  EXPECT_EQ(web->output().find("dropped"), std::string::npos) << web->output();
  std::printf("the honest game was verified %.2f s after its upload; a flood game is %zu frames\n", waited,
              floodFrames);
}

// Every won level of a verified game is a record candidate: per level the most score,
// the fewest clicks and the shortest time, each with its player and the replay kept. A
// better value replaces a record, an equal one does not, a dropped game sets none.
TEST_F(SharedStoreVerify, VerifiedGamesSetTheLevelRecordsWithTheirReplays) {
  auto web = host("host", {"--trust-forwarded-for"});
  ASSERT_TRUE(web->running()) << web->output();
  const std::vector<gameplay::Replay>& g = *game_;
  // Bob's level 1 has a click more, on a cell without an arrow: the same run otherwise.
  std::vector<gameplay::Replay> bobs = g;
  bobs[0].clicks.insert(bobs[0].clicks.begin(), gameplay::ReplayClick{1, {0, 0, true}});
  std::vector<gameplay::Replay> forged = g;
  forged[0].result.score += 1000;
  struct Upload {
    const char* name;
    std::vector<uint8_t> bundle;
    const char* verdict;
  } uploads[] = {{"Bob", bundleOf(bobs), "verified"}, {"Ann", bundleOf(g), "verified"},
                 {"Cy", bundleOf(g), "verified"}, {"Eve", bundleOf(forged), "dropped"}};
  for (const Upload& u : uploads) {
    ASSERT_EQ(put(web->port(), "203.0.113.9", u.name, finalScore())->status, 200);
    auto res = upload(web->port(), "203.0.113.9", u.name, finalScore(), u.bundle);
    ASSERT_TRUE(res && res->status == 202);
    ASSERT_TRUE(web->waitForOutput(std::string(u.verdict) + " " + u.name + " " + std::to_string(finalScore())))
        << web->output();
  }
  const auto& r1 = g[0];
  const std::string levelScore = std::to_string(r1.result.score - r1.start.score);
  const std::string time = std::to_string(r1.clock.back() - r1.start.startMs);
  // Bob set all three; Ann took the clicks with one fewer; Cy only tied.
  EXPECT_EQ(get(web->port(), "/records.php?level=1"), "200 score|Bob|" + levelScore + "#clicks|Ann|" +
                                                         std::to_string(r1.clicks.size()) + "#time|Bob|" + time + "#");
  const std::string json = get(web->port(), "/api/records?level=1");
  EXPECT_EQ(json.rfind("200 {\"level\":1,\"records\":[{\"kind\":\"score\",\"name\":\"Bob\",\"value\":" + levelScore +
                          ",\"replay\":",
                      0),
            0u)
      << json;
  // The kept replays are the runs as uploaded.
  const size_t at = json.find("\"kind\":\"clicks\"");
  ASSERT_NE(at, std::string::npos);
  const size_t replayAt = json.find("\"replay\":", at) + 9;
  const std::string id = json.substr(replayAt, json.find(',', replayAt) - replayAt);
  httplib::Client c("127.0.0.1", web->port());
  auto replay = c.Get("/api/replay?id=" + id);
  ASSERT_TRUE(replay && replay->status == 200);
  const std::vector<uint8_t> expected = gameplay::encodeReplay(g[0]);
  EXPECT_TRUE(replay->body == std::string(expected.begin(), expected.end()));
  EXPECT_NE(get(web->port(), "/records.php?level=2").find("|Bob|"), std::string::npos);
  // Level 3 was left, never won: no records; bad requests are refused.
  EXPECT_EQ(get(web->port(), "/records.php?level=3"), "200 ");
  EXPECT_EQ(get(web->port(), "/records.php?level=0").substr(0, 3), "400");
  EXPECT_EQ(get(web->port(), "/records.php?level=x").substr(0, 3), "400");
  EXPECT_EQ(get(web->port(), "/api/replay?id=999999").substr(0, 3), "404");
}

// An address that puts many scores pushes out its own oldest waiting ones, never another
// address's.
TEST_F(SharedStoreVerify, AnAddressCannotPushOutAnothersWaitingScore) {
  auto web = host("host", {"--trust-forwarded-for", "--verify-workers", "0"});
  ASSERT_TRUE(web->running()) << web->output();
  ASSERT_EQ(put(web->port(), "198.51.100.7", "Honest", finalScore())->status, 200);
  for (int i = 1; i <= 30; ++i)
    ASSERT_EQ(put(web->port(), "192.0.2.1", "Flood" + std::to_string(i), finalScore())->status, 200);
  const std::vector<uint8_t> bundle = bundleOf(*game_);
  auto honest = upload(web->port(), "198.51.100.7", "Honest", finalScore(), bundle);
  ASSERT_TRUE(honest);
  EXPECT_EQ(honest->status, 202) << honest->body;
  // The flood's ten oldest went; its newest still wait.
  EXPECT_EQ(upload(web->port(), "192.0.2.1", "Flood1", finalScore(), bundle)->status, 409);
  EXPECT_EQ(upload(web->port(), "192.0.2.1", "Flood30", finalScore(), bundle)->status, 202);
  // A waiting score is its address's: the same name and score from elsewhere take nothing.
  EXPECT_EQ(upload(web->port(), "203.0.113.1", "Flood29", finalScore(), bundle)->status, 409);
  EXPECT_NE(web->output().find("dropped Flood1 " + std::to_string(finalScore()) +
                               ": too many scores of one address waiting for replays"),
            std::string::npos);
}

// Uploads waiting to be played are bounded per address and in all: past its share an
// address is answered 429, past everybody's 503, each with the reason, and the refused
// score keeps waiting (a later upload is refused again, not 409), while another address
// still gets its own in.
TEST_F(SharedStoreVerify, OpenUploadsAreBoundedPerAddressAndInAll) {
  auto web = host("host", {"--trust-forwarded-for", "--verify-workers", "0"});
  ASSERT_TRUE(web->running()) << web->output();
  const std::vector<uint8_t> bundle = bundleOf(*game_);
  const int32_t score = finalScore();
  const auto send = [&](const std::string& address, const std::string& name) {
    EXPECT_EQ(put(web->port(), address, name, score)->status, 200);
    auto res = upload(web->port(), address, name, score, bundle);
    return res ? std::to_string(res->status) + " " + res->body : std::string("(no answer)");
  };
  for (int i = 1; i <= server::kMaxOpenJobsPerAddress; ++i)
    ASSERT_EQ(send("192.0.2.1", "Flood" + std::to_string(i)).substr(0, 4), "202 ");
  EXPECT_EQ(send("192.0.2.1", "Over"), "429 refused: too many uploads of this address waiting to be verified\n");
  EXPECT_EQ(upload(web->port(), "192.0.2.1", "Over", score, bundle)->status, 429);
  // Other addresses fill the queue up to its bound; then everybody is refused.
  int64_t open = server::kMaxOpenJobsPerAddress;
  for (int a = 2; open < server::kMaxOpenJobs; ++a)
    for (int i = 0; i < server::kMaxOpenJobsPerAddress && open < server::kMaxOpenJobs; ++i, ++open)
      ASSERT_EQ(send("192.0.2." + std::to_string(a), "Fill" + std::to_string(i)).substr(0, 4), "202 ");
  EXPECT_EQ(send("198.51.100.7", "Honest"), "503 refused: too many uploads waiting to be verified\n");
}

// The frames-per-minute limit counts what a game costs to decide, not only its frames: a
// bundle of two hundred one-frame runs is worth far more than its few frames, so the
// address that sent two waits for the next minute after the first, and another
// address's game goes first.
TEST_F(SharedStoreVerify, ShortRunsCountAgainstTheFrameLimit) {
  const gameplay::Replay left = playLevel(1, 0, 1, false);
  ASSERT_EQ(left.result.end, gameplay::ReplayEnd::Left);
  std::vector<gameplay::Replay> runs(200, left);
  runs.insert(runs.end(), game_->begin(), game_->end());
  size_t frames = 0;
  for (const auto& r : runs) frames += r.frames();
  const std::vector<uint8_t> flood = bundleOf(runs);
  // Two such games' frames fit in the limit; one game's work does not.
  auto web = host("host", {"--trust-forwarded-for", "--verify-workers", "0"});
  ASSERT_TRUE(web->running()) << web->output();
  const int32_t score = finalScore();
  for (const char* name : {"Flood1", "Flood2"}) {
    ASSERT_EQ(put(web->port(), "192.0.2.1", name, score)->status, 200);
    ASSERT_EQ(upload(web->port(), "192.0.2.1", name, score, flood)->status, 202);
  }
  ASSERT_LT(int64_t(frames) * 2, 200 * server::kWorkPerReplay);
  auto one = worker("worker", {"--frames-per-minute", std::to_string(frames * 2)});
  ASSERT_TRUE(one->waitForOutput("verified Flood1 ", 90000)) << one->output();
  ASSERT_EQ(put(web->port(), "198.51.100.7", "Honest", score)->status, 200);
  ASSERT_EQ(upload(web->port(), "198.51.100.7", "Honest", score, bundleOf(*game_))->status, 202);
  ASSERT_TRUE(one->waitForOutput("verified Honest ", 90000)) << one->output();
  EXPECT_EQ(one->output().find("playing Flood2"), std::string::npos) << one->output();
}

// A verified run of 16 MiB (hundreds of one-frame runs before a real game make one) is
// cheap to show: /watch/ID only asks whether it is kept, /runs/ID sends the stored parts
// one after another without joining copies, a client holding it gets 304 without a byte
// read, and the id has one spelling ("g07" is no run). Sixteen clients at once fetching
// it once grew the host by copies of the whole run each.
TEST_F(SharedStoreVerify, AKeptRunIsSentInPartsUnderOneSpelling) {
  const size_t parts = gameplay::kMaxBundleBytes / server::ScoreStore::kJobPartBytes;
  std::string run;
  for (size_t k = 0; k < parts; ++k) run.append(server::ScoreStore::kJobPartBytes, char('a' + k % 26));
  const int64_t id = listRun(run);
  ASSERT_GT(id, 0);
  auto web = host("host", {"--verify-workers", "0"});
  ASSERT_TRUE(web->running()) << web->output();
  const std::string g = "g" + std::to_string(id);
  httplib::Client c("127.0.0.1", web->port());
  auto whole = c.Get("/runs/" + g);
  ASSERT_TRUE(whole && whole->status == 200);
  EXPECT_TRUE(whole->body == run) << whole->body.size() << " bytes";
  EXPECT_EQ(get(web->port(), "/watch/" + g).substr(0, 4), "200 ");
  for (const std::string& other : std::vector<std::string>{"g0" + std::to_string(id), "g00" + std::to_string(id), "g0"})
    for (const char* path : {"/watch/", "/runs/"}) EXPECT_EQ(get(web->port(), path + other).substr(0, 4), "404 ") << path << other;
  const std::string etag = whole->get_header_value("ETag");
  ASSERT_FALSE(etag.empty());
  auto same = c.Get("/runs/" + g, {{"If-None-Match", etag}});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->status, 304);
  EXPECT_EQ(same->body, "");

  const long before = procStatusKb(std::to_string(web->pid()), "VmRSS");
  std::vector<std::thread> clients;
  std::atomic<int> whole16{0};
  for (int i = 0; i < 16; ++i)
    clients.emplace_back([&] {
      httplib::Client one("127.0.0.1", web->port());
      one.set_read_timeout(60, 0);
      auto res = one.Get("/runs/" + g);
      if (res && res->status == 200 && res->body.size() == run.size()) ++whole16;
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(whole16, 16);
  const long grownKb = procStatusKb(std::to_string(web->pid()), "VmHWM") - before;
  EXPECT_LT(grownKb, 48 * 1024) << "sixteen clients of a " << run.size() / 1024 << " KiB run grew the host by "
                                << grownKb << " KiB";
}

// An upload names its score by the put's rules (a NUL cut the name on PostgreSQL, and
// "Inj\0<b>" took the score "Inj" waits with), and a forwarded address counts only when
// it is an address: the last hop's IP literal, else the connection's own.
TEST_F(SharedStoreVerify, UploadNamesAndForwardedAddressesKeepThePutsRules) {
  auto web = host("host", {"--trust-forwarded-for", "--verify-workers", "0"});
  ASSERT_TRUE(web->running()) << web->output();
  const int32_t score = finalScore();
  const std::vector<uint8_t> bundle = bundleOf(*game_);
  const std::string body(bundle.begin(), bundle.end());
  ASSERT_EQ(put(web->port(), "192.0.2.1", "Inj", score)->status, 200);
  httplib::Client c("127.0.0.1", web->port());
  const std::string injected("Inj\0<b>", 7);
  auto res = c.Post("/replays.php?name=Inj%00%3Cb%3E&score=" + std::to_string(score) +
                        "&hash=" + common::highscoreDigest(injected, score),
                    {{"X-Forwarded-For", "192.0.2.1"}}, body, "application/octet-stream");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400) << res->body;
  EXPECT_EQ(res->body, "refused: bad name, score or hash\n");

  // Not an address: the score waits under the connection's address (127.0.0.1).
  struct Case {
    const char* forwarded;
    const char* uploadFrom;  // the address the upload names itself by, "" for none
  } cases[] = {{"\xff\xfe", ""}, {"not-an-address-but-sixty-four-characters-long-0123456789abcdefgh", ""},
               {"1.2.3.4 junk", ""}, {"203.0.113.9, 192.0.2.44", "192.0.2.44"}, {"2001:db8::1", "2001:db8::2"}};
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.forwarded);
    const std::string name = "Fwd" + std::to_string(++n);
    auto held = put(web->port(), k.forwarded, name, score);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->status, 200) << held->body;
    httplib::Headers from;
    if (*k.uploadFrom) from.emplace("X-Forwarded-For", k.uploadFrom);
    auto sent = c.Post(online::replayUploadUrl("", name, score), from, body, "application/octet-stream");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, 202) << sent->body;
  }
}

// Validators are compared as HTTP compares them (weakly, in lists, "*"), a 304 never
// claims an empty body, pages and runs do not offer ranges they never serve, and a query
// parameter given twice or holding '=' names nothing ("level=1=2" answered level 2).
TEST_F(SharedStoreVerify, ValidatorsRangesAndParametersFollowHttp) {
  const int64_t id = listRun("a kept run");
  ASSERT_GT(id, 0);
  auto web = host("host", {"--verify-workers", "0"});
  ASSERT_TRUE(web->running()) << web->output();
  httplib::Client c("127.0.0.1", web->port());
  for (const std::string& target : {std::string("/"), "/runs/g" + std::to_string(id), "/watch/g" + std::to_string(id)}) {
    SCOPED_TRACE(target);
    auto whole = c.Get(target);
    ASSERT_TRUE(whole && whole->status == 200);
    const std::string etag = whole->get_header_value("ETag");
    ASSERT_EQ(etag.front(), '"');
    const std::pair<std::string, int> cases[] = {{etag, 304},          {"W/" + etag, 304}, {"\"x\", " + etag, 304},
                                                 {"\"x\",W/" + etag, 304}, {"*", 304},         {"\"x\"", 200},
                                                 {"W/\"x\"", 200},       {etag.substr(1), 200}};
    for (const auto& [header, status] : cases) {
      auto res = c.Get(target, {{"If-None-Match", header}});
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, status) << header;
      if (status == 304) {
        EXPECT_FALSE(res->has_header("Content-Length")) << header;
      }
    }
    auto head = c.Head(target);
    ASSERT_TRUE(head);
    EXPECT_NE(head->get_header_value("Accept-Ranges"), "bytes");
  }
  for (const char* target : {"/api/records?level=1=2", "/api/records?level=1&level=2", "/records.php?level=2=1",
                             "/api/replay?id=1=1", "/verify.php?job=1&job=2"})
    EXPECT_EQ(get(web->port(), target).substr(0, 4), "400 ") << target;
  EXPECT_EQ(get(web->port(), "/api/records?level=1"), "200 {\"level\":1,\"records\":[]}");
}

// A verified SQLite store, with its jobs, records and kept replays, migrated into
// PostgreSQL: a host there answers every list, record, replay and job as the SQLite host.
class PostgresOnlyMigrationOfJobs : public SharedStoreVerify {};

TEST_F(PostgresOnlyMigrationOfJobs, KeepsJobsRecordsAndReplays) {
  const std::string sqlite = (dir_.path() / "verified.db").string();
  const std::vector<std::string> targets = {"/highscore.php", "/records.php?level=1", "/records.php?level=2",
                                            "/api/records?level=1", "/api/records?level=2", "/verify.php?job=1",
                                            "/verify.php?job=2", "/api/replay?id=1", "/api/replay?id=2"};
  std::vector<std::string> before;
  {
    std::vector<std::string> args = {KORVANA_SERVER_BIN, "--port", "0", "--db", sqlite, "--files",
                                     (dir_.path() / "files").string(), "--verify", "--campaign", kArchive.string()};
    ServerProcess web(dir_.path(), args, dir_.path() / "sqlite.out", true);
    ASSERT_TRUE(web.running()) << web.output();
    std::vector<gameplay::Replay> forged = *game_;
    forged[1].result.score += 5;
    for (const auto& [name, bundle] : {std::pair<std::string, std::vector<uint8_t>>{"Ann", bundleOf(*game_)},
                                       {"Eve", bundleOf(forged)}}) {
      ASSERT_EQ(put(web.port(), "", name, finalScore())->status, 200);
      ASSERT_EQ(upload(web.port(), "", name, finalScore(), bundle)->status, 202);
      ASSERT_TRUE(web.waitForOutput((name == "Ann" ? "verified " : "dropped ") + name + " " +
                                    std::to_string(finalScore()) + (name == "Ann" ? "\n" : ":")));
    }
    ASSERT_EQ(put(web.port(), "", "Waits", 77)->status, 200);
    for (const auto& t : targets) before.push_back(get(web.port(), t));
  }
  EXPECT_NE(before[5], before[6]);  // one listed, one dropped
  const fs::path out = dir_.path() / "migrate.out";
  for (int run = 0; run < 2; ++run)
    ASSERT_EQ(runProgramWithin({KORVANA_SERVER_BIN, "migrate", "--from", sqlite, "--to", store_}, out, 60000), 0)
        << readText(out);
  EXPECT_NE(readText(out).find("jobs: 0 copied, 2 there already"), std::string::npos) << readText(out);
  auto web = host("postgres", {"--verify-workers", "0"});
  ASSERT_TRUE(web->running()) << web->output();
  for (size_t i = 0; i < targets.size(); ++i) EXPECT_EQ(get(web->port(), targets[i]), before[i]) << targets[i];
  // The score that waited for its replays still does.
  EXPECT_EQ(upload(web->port(), "127.0.0.1", "Waits", 77, bundleOf(*game_))->status, 202);
}

}  // namespace

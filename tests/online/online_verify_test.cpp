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
#include <thread>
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
      {"a level won before the last", bundleOf({g[0], g[1]}), g[1].result.score, "before the last level"},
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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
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
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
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

// What one address has played again within the hour is bounded too: past it, its
// uploads are refused (429) without being played, and their scores keep waiting.
TEST_F(VerifiedTopTen, WorkPerAddressIsBounded) {
  const std::vector<uint8_t> clicky = bundleOf(withHarmlessClicks(*game_, 60000));
  std::vector<long> statuses;
  for (int i = 0; i < 5; ++i) {
    const std::string name = "Clicker" + std::to_string(i);
    send(name, finalScore());
    statuses.push_back(platform::httpPost(online::replayUploadUrl(server_->url(), name, finalScore()), clicky,
                                          "application/octet-stream", 4096).status);
  }
  EXPECT_EQ(statuses, (std::vector<long>{200, 200, 200, 200, 429})) << server_->output();
  EXPECT_TRUE(listed("Clicker3", finalScore()));
  EXPECT_EQ(server_->output().find("dropped Clicker4"), std::string::npos);
}

// Uploads wait for the checking thread, never the workers that answer the game: while
// 24 costly games wait to be checked one after another, a list and a put are answered at
// once. A host that checks them on its request workers answers only after many of them
// (about a second each); the bound is a liveness check far above what the answer takes.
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
  const auto start = std::chrono::steady_clock::now();
  const bool listAnswered =
      platform::httpGet(online::listRequestUrl(server_->url()), 4096).result == platform::HttpResult::Ok;
  send("Ann", 1200);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(listAnswered);
  EXPECT_NE(server_->output().find("waiting Ann 1200"), std::string::npos);
  EXPECT_LT(waited, std::chrono::seconds(3));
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

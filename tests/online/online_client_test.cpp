// The client off the frame: work is queued from the caller's thread and the host's
// answers come back as events through poll(), against a real korvana-server on loopback
// (plain, verifying, or none at all) and a host that never answers.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "campaign_games.h"
#include "common/log.h"
#include "levelfiles/dpack.h"
#include "online/client.h"
#include "online_test_support.h"

namespace {

using namespace online_test;
using online::ClientEvent;
using online::ClientEventKind;
using Clock = std::chrono::steady_clock;

const fs::path kArchive = KORVANA_CAMPAIGN_ARCHIVE;

online::ClientSettings settingsFor(const std::string& url, const fs::path& dir) {
  online::ClientSettings s;
  s.webHost = url;
  s.queueFolder = dir / "unsent";
  s.gameDir = dir;
  s.verifyInterval = std::chrono::milliseconds(200);
  return s;
}

// Polls as the frame does until done holds for the events so far.
std::vector<ClientEvent> pollUntil(online::Client& client, common::Log& log,
                                   const std::function<bool(const std::vector<ClientEvent>&)>& done,
                                   std::chrono::seconds timeout = std::chrono::seconds(90)) {
  std::vector<ClientEvent> all;
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    for (ClientEvent& e : client.poll(log)) all.push_back(std::move(e));
    if (done(all)) return all;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "the events did not come within " << timeout.count() << " s (" << all.size() << " came)";
  return all;
}

auto hasKind(ClientEventKind kind) {
  return [kind](const std::vector<ClientEvent>& events) {
    return std::any_of(events.begin(), events.end(), [kind](const ClientEvent& e) { return e.kind == kind; });
  };
}

std::vector<ClientEventKind> kindsOf(const std::vector<ClientEvent>& events) {
  std::vector<ClientEventKind> kinds;
  for (const ClientEvent& e : events) kinds.push_back(e.kind);
  return kinds;
}

const ClientEvent* firstOf(const std::vector<ClientEvent>& events, ClientEventKind kind) {
  for (const ClientEvent& e : events)
    if (e.kind == kind) return &e;
  return nullptr;
}

bool holds(const online::HighscoreTable& table, const std::string& name, int32_t score) {
  return std::any_of(table.entries.begin(), table.entries.end(),
                     [&](const online::HighscoreEntry& e) { return e.score == score && name == e.name; });
}

size_t queued(const fs::path& dir) {
  std::error_code ec;
  size_t n = 0;
  for (fs::directory_iterator it(dir / "unsent", ec), end; !ec && it != end; it.increment(ec))
    n += it->path().extension() == online::kQueuedScoreExtension;
  return n;
}

class ClientVerified : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One campaign game: levels 1 and 2 won, level 3 left after a few seconds.
    game_ = new std::vector<gameplay::Replay>;
    int32_t score = 0;
    for (int n = 1; n <= 3; ++n) {
      game_->push_back(campaign_games::playLevel(kArchive, KORVANA_CAMPAIGN_SOURCES, n, score, n == 3 ? 300 : 100000));
      score = game_->back().result.score;
    }
  }
  static void TearDownTestSuite() { delete game_; }

  void SetUp() override {
    ASSERT_GE(levelfiles::countPackEntries(kArchive), 4) << "no campaign in " << kArchive;
    server_ = std::make_unique<ServerProcess>(dir_.path(), std::vector<std::string>{"--verify", "--campaign",
                                                                                    kArchive.string()});
    ASSERT_TRUE(server_->running());
    log_.openLog(dir_.path() / "log.txt", "test");
  }

  int32_t finalScore() const { return game_->back().result.score; }

  static std::vector<gameplay::Replay>* game_;
  TempDir dir_;
  std::unique_ptr<ServerProcess> server_;
  common::Log log_;
};

std::vector<gameplay::Replay>* ClientVerified::game_ = nullptr;

// The fault this client exists for: the list fetched right after the score was taken
// cannot show it yet (the host holds it for its replays); the client waits for the
// verdict and fetches the list again, which then holds it.
TEST_F(ClientVerified, ASentScoreIsAwaitedAndShowsInTheListFetchedAfterItsVerdict) {
  ASSERT_GT(finalScore(), 0);
  online::Client client(settingsFor(server_->url(), dir_.path()));
  client.fetchTopTen();
  client.sendScore("Eva", finalScore(), campaign_games::bundleOf(*game_));
  const auto events = pollUntil(client, log_, hasKind(ClientEventKind::Verdict));
  using K = ClientEventKind;
  ASSERT_EQ(kindsOf(events), (std::vector<K>{K::TopTen, K::ScoreSent, K::TopTen, K::ReplaysSent, K::TopTen, K::Verdict}));
  EXPECT_TRUE(events[0].loaded && events[0].hostVerifies);
  EXPECT_EQ(events[1].send, online::SendResult::Sent);
  EXPECT_FALSE(holds(events[2].table, "Eva", finalScore())) << "listed before its replays were sent";
  EXPECT_EQ(events[3].replays, online::ReplaysResult::Verifying);
  EXPECT_TRUE(events[4].loaded);
  EXPECT_TRUE(holds(events[4].table, "Eva", finalScore()));
  EXPECT_EQ(events[5].verdict, online::Verdict::Listed);
  EXPECT_TRUE(events[5].inTopTen);
  EXPECT_EQ(events[5].name, "Eva");
  EXPECT_TRUE(client.idle());
  EXPECT_TRUE(client.stop());
  // The worker's log lines reach the caller's log, in their sections.
  log_.closeLog();
  const std::string log = readText(dir_.path() / "log.txt");
  EXPECT_NE(log.find("\nDownloading TOP 10\n\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nSending highscore -> Eva - " + std::to_string(finalScore()) + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Verification of Eva - " + std::to_string(finalScore()) + ": listed"), std::string::npos) << log;
  EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
}

TEST_F(ClientVerified, AScoreTheReplaysDoNotProveIsDroppedWithTheHostsReason) {
  online::Client client(settingsFor(server_->url(), dir_.path()));
  const int32_t claimed = finalScore() + 425;
  client.sendScore("Max", claimed, campaign_games::bundleOf(*game_));
  const auto events = pollUntil(client, log_, hasKind(ClientEventKind::Verdict));
  const ClientEvent* verdict = firstOf(events, ClientEventKind::Verdict);
  ASSERT_NE(verdict, nullptr);
  EXPECT_EQ(verdict->verdict, online::Verdict::Dropped);
  EXPECT_NE(verdict->reason.find("replays end at score"), std::string::npos) << verdict->reason;
  EXPECT_FALSE(verdict->inTopTen);
  // A score the game never recorded a run for goes without replays, and is said so.
  online::Client unrecorded(settingsFor(server_->url(), dir_.path()));
  unrecorded.sendScore("Ida", 300, {});
  const auto more = pollUntil(unrecorded, log_, hasKind(ClientEventKind::ReplaysSent));
  EXPECT_EQ(firstOf(more, ClientEventKind::ReplaysSent)->replays, online::ReplaysResult::NotRecorded);
}

// No host: the score is kept, and the next contact with a host sends it and fetches the
// list again with it.
TEST(ClientQueue, AScoreThatFoundNoHostIsKeptAndTheNextContactSendsIt) {
  TempDir dir;
  common::Log log;
  log.openLog(dir.path() / "log.txt", "test");
  std::string closed;
  {
    ServerProcess probe(dir.path() / "probe");
    ASSERT_TRUE(probe.running());
    closed = probe.url();
  }
  {
    online::Client client(settingsFor(closed, dir.path()));
    client.sendScore("Ann", 120, {1, 2, 3});
    const auto events = pollUntil(client, log, hasKind(ClientEventKind::TopTen));
    const ClientEvent* sent = firstOf(events, ClientEventKind::ScoreSent);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->send, online::SendResult::NoConnection);
    EXPECT_TRUE(sent->queued);
    EXPECT_FALSE(firstOf(events, ClientEventKind::TopTen)->loaded);
    EXPECT_EQ(firstOf(events, ClientEventKind::ReplaysSent), nullptr);
  }
  EXPECT_EQ(queued(dir.path()), 1u);

  ServerProcess server(dir.path() / "host");
  ASSERT_TRUE(server.running());
  online::Client client(settingsFor(server.url(), dir.path()));
  client.fetchTopTen();
  const auto events = pollUntil(client, log, [](const std::vector<ClientEvent>& all) {
    return std::count_if(all.begin(), all.end(), [](const ClientEvent& e) { return e.kind == ClientEventKind::TopTen; }) == 2;
  });
  using K = ClientEventKind;
  ASSERT_EQ(kindsOf(events), (std::vector<K>{K::TopTen, K::KeptScoresSent, K::TopTen}));
  EXPECT_FALSE(holds(events[0].table, "Ann", 120));
  EXPECT_EQ(events[1].kept.sent, 1);
  EXPECT_TRUE(holds(events[2].table, "Ann", 120));
  EXPECT_EQ(queued(dir.path()), 0u);
}

// A loopback port that takes connections (the kernel completes them) and never answers.
class SilentHost {
 public:
  SilentHost() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      ADD_FAILURE() << "no loopback socket";
    port_ = ntohs(a.sin_port);
  }
  ~SilentHost() {
    for (int c : taken_) close(c);
    close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Waits for a request whose head holds text; it is then held unanswered.
  bool waitForRequest(const std::string& text, int timeoutMs = 20000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) != 1) continue;
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      taken_.push_back(c);
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos && Clock::now() < deadline) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 100) != 1) continue;
        const ssize_t got = read(c, buffer, sizeof buffer);
        if (got <= 0) break;
        head.append(buffer, static_cast<size_t>(got));
      }
      if (head.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> taken_;
};

// A host that never answers neither holds the caller nor the exit: the calls return at
// once, stop() cancels the request under way within its bound, and the score whose Send
// was held up (in flight, or still waiting behind the list) is kept for the next contact.
TEST(ClientSilentHost, CallsReturnAtOnceAndStoppingKeepsTheScore) {
  struct Case {
    const char* name;
    bool listFirst;       // a fetch of the list is under way, the Send waits behind it
    const char* heldRequest;
  };
  for (const Case& c : {Case{"the score's own request held", false, "action=put"},
                        Case{"the list held, the Send not begun", true, "GET /highscore.php HTTP"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    common::Log log;
    log.openLog(dir.path() / "log.txt", "test");
    SilentHost host;
    online::Client client(settingsFor(host.url(), dir.path()));
    const auto before = Clock::now();
    if (c.listFirst) client.fetchTopTen();
    client.sendScore("Ann", 120, {1, 2, 3});
    // Blocking would take the 10 s of a request's time-out.
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(2));
    ASSERT_TRUE(host.waitForRequest(c.heldRequest));
    EXPECT_TRUE(client.poll(log).empty());
    EXPECT_FALSE(client.idle());
    const auto stopping = Clock::now();
    EXPECT_TRUE(client.stop(std::chrono::seconds(5))) << "the worker outlived its bound";
    EXPECT_LT(Clock::now() - stopping, std::chrono::seconds(4));
    EXPECT_EQ(queued(dir.path()), 1u);
    client.poll(log);
  }
}

TEST(ClientReplies, UploadJobAndVerdictTexts) {
  EXPECT_EQ(online::uploadJob("job 17\n", ""), 17);
  EXPECT_EQ(online::uploadJob("", "/verify.php?job=9"), 9);
  EXPECT_EQ(online::uploadJob("OK\n", ""), 0);
  EXPECT_EQ(online::uploadJob("job -3\n", "/verify.php?job=x"), 0);
  EXPECT_EQ(online::uploadJob("job 99999999999999999999", "http://elsewhere/verify.php?job=4"), 0);
  struct Case {
    const char* reply;
    online::VerifyState state;
    const char* reason;
  };
  for (const Case& c : {Case{"pending\n", online::VerifyState::Pending, ""}, Case{"listed", online::VerifyState::Listed, ""},
                        Case{"dropped: level 2 was next\n", online::VerifyState::Dropped, "level 2 was next"},
                        Case{"dropped: bad\x1b[2Jbyte\xff\n", online::VerifyState::Dropped, "bad?[2Jbyte?"},
                        Case{"<html>", online::VerifyState::Unknown, ""}, Case{"", online::VerifyState::Unknown, ""}}) {
    const online::VerifyAnswer a = online::parseVerifyReply(c.reply);
    EXPECT_EQ(a.state, c.state) << c.reply;
    EXPECT_EQ(a.reason, c.reason) << c.reply;
  }
  EXPECT_EQ(online::parseVerifyReply("dropped: " + std::string(500, 'x')).reason.size(), online::kVerdictReasonMax);
}

}  // namespace

// The verifying web host under a bounded mixed attack from loopback: requests for ranges
// past the end of a download, chunked upload bodies that stop coming, and uploads of the
// largest size a game may send, all at once. Meanwhile the game's own requests, a top ten
// list and a score, are each answered, every upload is taken and every job decided, and
// once the attack has ended the host holds no more than 50 MB more than before it.
// How fast the answers come is a benchmark's figure (scripts/bench.d/host_under_load.sh
// runs this test and reads its line), never decided here: a busy machine is slow too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "campaign_games.h"
#include "gameplay/replay.h"
#include "levelfiles/dpack.h"
#include "online/highscore.h"
#include "online_test_support.h"
#include "proc_memory.h"
#include "time_factor.h"

namespace {

using namespace online_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const fs::path kArchive = KORVANA_CAMPAIGN_ARCHIVE;
constexpr int kRangeClients = 16, kChunkedClients = 16, kUploads = 24;
constexpr std::size_t kFileBytes = 1000;

int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A kept-alive connection to the host that sends requests and reads whole replies.
class Connection {
 public:
  explicit Connection(int port) : fd_(connectTo(port)) {}
  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  bool open() const { return fd_ >= 0; }

  bool send(const std::string& bytes) {
    return fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }
  // The next reply's head and body (of its Content-Length), or "" when none came in time.
  std::string reply(Clock::time_point deadline) {
    std::size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
      if (!receive(deadline)) return "";
    std::size_t length = 0;
    const std::size_t at = pending_.find("Content-Length: ");
    if (at != std::string::npos && at < end) length = std::stoul(pending_.substr(at + 16));
    while (pending_.size() < end + 4 + length)
      if (!receive(deadline)) return "";
    std::string r = pending_.substr(0, end + 4 + length);
    pending_.erase(0, r.size());
    return r;
  }

 private:
  bool receive(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || left <= 0 || ::poll(&p, 1, int(left)) <= 0) return false;
    char chunk[16384];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    pending_.append(chunk, std::size_t(n));
    return true;
  }

  int fd_ = -1;
  std::string pending_;
};

int statusOf(const std::string& reply) {
  int status = 0;
  std::sscanf(reply.c_str(), "HTTP/1.1 %d", &status);
  return status;
}

// Sends head and body for as long as the host reads them and returns its answer's status
// (0 when none came by the deadline). A host may answer before the body is whole.
int sendUpload(int port, const std::string& head, const std::string& body, std::atomic<std::size_t>& sent,
               Clock::time_point deadline) {
  const int fd = connectTo(port);
  if (fd < 0) return 0;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  const std::string bytes = head + body;
  std::size_t offset = 0;
  std::string answer;
  while (Clock::now() < deadline) {
    pollfd p{fd, short(POLLIN | (offset < bytes.size() ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[4096];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n > 0) answer.append(buf, std::size_t(n));
      if (n <= 0) break;
      // A refusal ends with the host closing its side; waiting for that keeps a refused
      // client from holding two of its address's connection slots when it tries again.
      if (answer.find("\r\n\r\n") != std::string::npos && statusOf(answer) != 503) break;
      continue;
    }
    const ssize_t n = ::send(fd, bytes.data() + offset, std::min<std::size_t>(bytes.size() - offset, 1 << 20),
                             MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
    if (n > 0) {
      offset += std::size_t(n);
      sent += std::size_t(n);
    }
  }
  ::close(fd);
  return statusOf(answer);
}

// An upload as large as a game may send: lost runs of level 1 that carry as many clicks
// (on a cell without an arrow) as fill the bundle to its limit.
std::string maximalBundle() {
  gameplay::Replay run = campaign_games::playLevel(kArchive, KORVANA_CAMPAIGN_SOURCES, 1, 0, 100000, false);
  EXPECT_EQ(run.result.end, gameplay::ReplayEnd::Lost);
  std::vector<gameplay::ReplayClick> clicks;
  for (uint32_t f = 0; f < run.frames() && clicks.size() < gameplay::kMaxReplayClicks - run.clicks.size(); ++f)
    for (int k = 0; k < 200 && clicks.size() < gameplay::kMaxReplayClicks - run.clicks.size(); ++k)
      clicks.push_back({f, {0, 1, k % 2 == 0}});  // (0, 1): no arrow there
  for (const auto& c : run.clicks) clicks.push_back(c);
  std::stable_sort(clicks.begin(), clicks.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
  run.clicks = std::move(clicks);
  const std::vector<uint8_t> file = gameplay::encodeReplay(run);
  const std::size_t fit = (gameplay::kMaxBundleBytes - gameplay::kBundleHeaderBytes) / (file.size() + 4);
  const std::size_t count = std::clamp<std::size_t>(fit, 1, gameplay::kMaxBundleReplays);
  const std::vector<uint8_t> bundle =
      gameplay::encodeReplayBundle(std::vector<std::vector<uint8_t>>(count, file));
  return std::string(bundle.begin(), bundle.end());
}

std::string requestTarget(const std::string& url) { return url.substr(url.find('/', std::string("http://").size())); }

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

long rssKb(const ServerProcess& server) { return procStatusKb(std::to_string(server.pid()), "VmRSS"); }

// One request of the game on a connection of its own, from the player's address; the
// reply's status and how long it took, or 0 when none came within 10 s (times the factor).
struct Timed {
  int status = 0;
  double seconds = 0;
};
Timed timedRequest(int port, const std::string& target, const std::string& address) {
  const auto start = Clock::now();
  Connection c(port);
  Timed t;
  if (c.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Forwarded-For: " + address +
             "\r\nConnection: close\r\n\r\n"))
    t.status = statusOf(c.reply(start + scaled(10s)));
  t.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return t;
}

TEST(HostUnderLoad, GameRequestsAreAnsweredAndMemoryReturns) {
  ASSERT_GE(levelfiles::countPackEntries(kArchive), 4) << "no campaign in " << kArchive;
  TempDir dir;
  // Behind a balancer each attacker has an address of its own, as the player has, so
  // no per-address bound of the store stands between the attack and the host's limits.
  ServerProcess server(dir.path(), {"--verify", "--campaign", kArchive.string(), "--trust-forwarded-for"});
  ASSERT_TRUE(server.running());
  const int port = server.port();
  writeBytes(server.filesDir() / "level.bin", std::string(kFileBytes, 'k'));
  const std::string body = maximalBundle();
  ASSERT_GT(body.size(), gameplay::kMaxBundleBytes * 15 / 16) << "the bundle is not near the limit";

  // The host warmed up on each kind of request (threads, store, caches), then measured.
  const std::string pastTheEnd = "GET /download/level.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=5000-\r\n\r\n";
  {
    Connection c(port);
    ASSERT_TRUE(c.send(pastTheEnd));
    const std::string r = c.reply(Clock::now() + scaled(10s));
    ASSERT_EQ(statusOf(r), 416) << r;
    EXPECT_NE(r.find("Content-Range: bytes */1000\r\n"), std::string::npos) << r;
  }
  ASSERT_EQ(timedRequest(port, requestTarget(online::listRequestUrl(server.url())), "198.51.100.1").status, 200);
  ASSERT_EQ(timedRequest(port, requestTarget(online::submitRequestUrl(server.url(), "Warm", 10)), "198.51.100.1").status,
            200);
  std::atomic<std::size_t> warmSent{0};
  const std::string warmHead = "POST " + requestTarget(online::replayUploadUrl(server.url(), "Warm", 10)) +
                               " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Forwarded-For: 198.51.100.1\r\n"
                               "Content-Type: application/octet-stream\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n";
  ASSERT_EQ(sendUpload(port, warmHead, body, warmSent, Clock::now() + scaled(120s)), 202);
  ASSERT_TRUE(server.waitForOutput("dropped Warm 10: ", 120000)) << server.output();
  // The same requests on the quiet host: the baseline the benchmark holds the attack's to.
  double quietList = 0, quietPut = 0;
  for (int i = 0; i < 5; ++i) {
    const Timed list = timedRequest(port, requestTarget(online::listRequestUrl(server.url())), "198.51.100.7");
    const Timed put = timedRequest(port, requestTarget(online::submitRequestUrl(server.url(), "Quiet", 10 + i)),
                                   "198.51.100.6");
    ASSERT_EQ(list.status, 200);
    ASSERT_EQ(put.status, 200);
    quietList = std::max(quietList, list.seconds);
    quietPut = std::max(quietPut, put.seconds);
  }
  const long before = rssKb(server);
  ASSERT_GT(before, 0);

  // The attack. Ranges past the end on kept-alive connections, sent again in every round.
  std::vector<std::unique_ptr<Connection>> ranges;
  for (int i = 0; i < kRangeClients; ++i) ranges.push_back(std::make_unique<Connection>(port));
  // Chunked upload bodies that begin and then stop coming.
  std::vector<std::unique_ptr<Connection>> chunked;
  for (int i = 0; i < kChunkedClients; ++i) {
    chunked.push_back(std::make_unique<Connection>(port));
    const std::string name = "Held" + std::to_string(i);
    ASSERT_TRUE(chunked.back()->send("POST " + requestTarget(online::replayUploadUrl(server.url(), name, 10)) +
                                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n"
                                     "Content-Type: application/octet-stream\r\n\r\n100\r\n" +
                                     std::string(256, 'c') + "\r\n"));
  }
  // Uploads of the largest size, each for a score put from an address of its own.
  for (int i = 0; i < kUploads; ++i)
    ASSERT_EQ(timedRequest(port, requestTarget(online::submitRequestUrl(server.url(), "Load" + std::to_string(i), 10)),
                           "192.0.2." + std::to_string(i + 1))
                  .status,
              200);
  std::mutex m;
  std::condition_variable changed;
  std::vector<int> statuses(kUploads, -1);
  int taken = 0, refusals = 0;
  std::vector<std::atomic<std::size_t>> sent(kUploads);
  std::vector<std::jthread> uploads;
  for (int i = 0; i < kUploads; ++i) {
    const std::string name = "Load" + std::to_string(i), address = "192.0.2." + std::to_string(i + 1);
    const std::string head = "POST " + requestTarget(online::replayUploadUrl(server.url(), name, 10)) +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Forwarded-For: " + address +
                             "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n";
    // Refused for now (503: the host holds its limit of bytes), an upload tries again
    // when another has been answered, as a patient client would.
    uploads.emplace_back([&, i, head] {
      const auto deadline = Clock::now() + scaled(150s);
      int status = 0;
      for (int attempt = 0; attempt < 100 && Clock::now() < deadline; ++attempt) {
        status = sendUpload(port, head, body, sent[i], deadline);
        std::unique_lock lock(m);
        taken += status == 202;
        changed.notify_all();
        if (status != 503) break;
        ++refusals;
        const int seen = taken;
        changed.wait_for(lock, 1s, [&] { return taken > seen; });
      }
      std::lock_guard lock(m);
      statuses[i] = status;
      changed.notify_all();
    });
  }
  // Under way once every upload has sent a megabyte or been answered.
  {
    auto underWay = [&] {
      for (int i = 0; i < kUploads; ++i)
        if (sent[i] <= (1u << 20) && statuses[i] < 0) return false;
      return true;
    };
    std::unique_lock lock(m);
    for (const auto deadline = Clock::now() + scaled(60s); !underWay() && Clock::now() < deadline;)
      changed.wait_for(lock, 50ms);  // the byte counters have no event of their own
    ASSERT_TRUE(underWay()) << "the uploads did not get going";
  }

  // Rounds of the game's requests while the uploads come and are checked: the ranges
  // fire again, then a list and a score are timed.
  const std::string queuedLoad = "queued Load";
  auto uploadsAnswered = [&] {
    std::lock_guard lock(m);
    return std::count(statuses.begin(), statuses.end(), -1) == 0;
  };
  auto jobsDecided = [&] {
    const std::string out = server.output();
    return countOf(out, "verified Load") + countOf(out, "dropped Load") >= countOf(out, queuedLoad);
  };
  double worstList = 0, worstPut = 0;
  int rounds = 0, rangeAnswers = 0;
  const auto attackEnds = Clock::now() + scaled(150s);
  for (; rounds < 200 && Clock::now() < attackEnds && (rounds < 5 || !uploadsAnswered() || !jobsDecided());
       ++rounds) {
    for (auto& r : ranges) r->send(pastTheEnd);
    const Timed list = timedRequest(port, requestTarget(online::listRequestUrl(server.url())), "198.51.100.7");
    const std::string name = "Ann" + std::to_string(rounds);
    const Timed put = timedRequest(port, requestTarget(online::submitRequestUrl(server.url(), name, 1200)),
                                   "198.51.100." + std::to_string(10 + rounds % 200));
    EXPECT_EQ(list.status, 200) << "round " << rounds;
    EXPECT_EQ(put.status, 200) << "round " << rounds;
    worstList = std::max(worstList, list.seconds);
    worstPut = std::max(worstPut, put.seconds);
    for (auto& r : ranges) {
      const std::string reply = r->reply(Clock::now() + scaled(10s));
      EXPECT_EQ(statusOf(reply), 416) << reply;
      rangeAnswers += statusOf(reply) == 416;
      // The host ends a kept-alive connection after some requests; the attacker opens another.
      if (reply.find("Connection: close\r\n") != std::string::npos) r = std::make_unique<Connection>(port);
    }
    // The next round when an upload is answered, or soon.
    std::unique_lock lock(m);
    changed.wait_for(lock, 200ms);
  }
  uploads.clear();  // joins them
  for (int i = 0; i < kUploads; ++i) {
    EXPECT_EQ(statuses[i], 202) << "upload " << i;
  }
  // The attack's rounds may end before the worker has decided every job on a slow
  // machine: it goes on deciding them once the attack is over.
  for (const auto deadline = Clock::now() + scaled(120s); !jobsDecided() && Clock::now() < deadline;)
    std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(jobsDecided()) << server.output();
  ranges.clear();
  chunked.clear();

  // The host lets go of what the attack made it hold; it may take a moment after the
  // last connection closes, so its figure is read until it is back or the time is up.
  long after = rssKb(server);
  for (const auto deadline = Clock::now() + scaled(30s); after > before + 50 * 1024 && Clock::now() < deadline;) {
    std::this_thread::sleep_for(100ms);  // polls the host's figure
    after = rssKb(server);
  }
  std::printf("%d rounds under load: slowest list %.3f s, slowest put %.3f s; quiet: slowest list %.3f s, slowest put"
              " %.3f s; %d past-the-end ranges answered 416;"
              " %d of %d maximal uploads (%zu bytes) taken after %d refusals for now; host memory %ld kB before, %ld kB after\n",
              rounds, worstList, worstPut, quietList, quietPut, rangeAnswers, taken, kUploads, body.size(), refusals,
              before, after);
  std::fflush(stdout);
  EXPECT_LE(after, before + 50 * 1024);
  EXPECT_GT(timedRequest(port, requestTarget(online::listRequestUrl(server.url())), "198.51.100.7").status, 0);
}

}  // namespace

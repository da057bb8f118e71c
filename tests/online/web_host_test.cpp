// The web host under clients the game never is: slow ones, many ranges, kept-alive
// and pipelined connections, a lying Host header, heads too large, too many connections.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <thread>

#include "http_checks.h"
#include "pending_scores.h"
#include "online_test_support.h"
#include "time_factor.h"
#include "proc_memory.h"

namespace {

using namespace online_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Reply {
  int status = 0;
  std::string head, body;
  std::size_t bytes = 0;  // head and body as they came
};

// A plain TCP client of the host on loopback.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool send(const std::string& bytes) {
    return fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }

  // The next reply: its head and a body of its Content-Length (none for HEAD), or
  // nothing when the connection ends or the time runs out first.
  // The time is a deadline, multiplied by the suite's factor.
  std::optional<Reply> reply(std::chrono::milliseconds timeout, bool headOnly = false) {
    const auto deadline = Clock::now() + scaled(timeout);
    std::size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
      if (!receive(deadline)) return std::nullopt;
    Reply r;
    r.head = pending_.substr(0, end + 4);
    std::sscanf(r.head.c_str(), "HTTP/1.1 %d", &r.status);
    std::size_t length = 0;
    const std::size_t at = r.head.find("Content-Length: ");
    if (at != std::string::npos && !headOnly) length = std::stoul(r.head.substr(at + 16));
    while (pending_.size() < end + 4 + length)
      if (!receive(deadline)) return std::nullopt;
    r.body = pending_.substr(end + 4, length);
    r.bytes = end + 4 + length;
    pending_.erase(0, r.bytes);
    return r;
  }

  // True when the host ends the connection within the time (times the factor); with no
  // time, whether it has ended it by now.
  bool closedWithin(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + scaled(timeout);
    while (receive(deadline)) pending_.clear();
    return closed_;
  }

 private:
  bool receive(Clock::time_point deadline) {
    if (fd_ < 0 || closed_) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd_, POLLIN, 0};
    if (left < 0 || ::poll(&p, 1, int(left)) <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    pending_.append(chunk, std::size_t(n));
    return true;
  }

  int fd_ = -1;
  bool closed_ = false;
  std::string pending_;
};

std::string get(const std::string& target, const std::string& headers = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

std::string randomBytes(std::size_t n) {
  std::mt19937 gen(21);
  std::string s(n, '\0');
  for (char& c : s) c = char(gen());
  return s;
}

class WebHost : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<ServerProcess>(dir_.path());
    ASSERT_TRUE(server_->running());
  }
  long peakKb() const { return procStatusKb(std::to_string(server_->pid()), "VmHWM"); }

  TempDir dir_;
  std::unique_ptr<ServerProcess> server_;
};

// Clients that send their heads a line every 2 s hold connections, not workers: a normal
// request is still answered, and each slow request is cut off at the deadline for a
// whole request although its lines keep coming (a per-read timeout never fires).
TEST_F(WebHost, SlowClientsNeitherBlockOthersNorStayForEver) {
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 32; ++i) {
    slow.push_back(std::make_unique<RawClient>(server_->port()));
    ASSERT_TRUE(slow.back()->send("GET /highscore.php HTTP/1.1\r\n"));
  }
  // Stopped and joined however the test ends.
  std::jthread trickle([&](std::stop_token stop) {
    for (int line = 0; !stop.stop_requested(); ++line) {
      for (auto& c : slow) c->send("X-Slow-" + std::to_string(line) + ": 1\r\n");
      for (int i = 0; i < 20 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(100ms);
    }
  });
  std::this_thread::sleep_for(500ms);  // the slow heads are all under way

  // A host whose workers the slow clients hold answers only once it has cut them off
  // (after about 10 s); one that keeps them apart answers while all of them still trickle.
  RawClient normal(server_->port());
  ASSERT_TRUE(normal.send(get("/highscore.php")));
  const std::optional<Reply> reply = normal.reply(30000ms);
  ASSERT_TRUE(reply) << "no answer while 32 clients trickle";
  EXPECT_EQ(reply->status, 200);
  int stillConnected = 0;
  for (auto& c : slow) stillConnected += !c->closedWithin(0ms);
  EXPECT_EQ(stillConnected, 32) << "the answer came only after slow clients were cut off";

  // Cut off after about 10 s; one generous bound for all of them.
  const auto cutOff = Clock::now() + scaled(30s);
  for (std::size_t i = 0; i < slow.size(); ++i) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(cutOff - Clock::now());
    EXPECT_TRUE(slow[i]->closedWithin(std::max(left, 0ms))) << "slow client " << i << " still connected";
  }
}

// Downloads are read from the file as they go out: several ranges get the whole file
// once (not a multipart reply of 128 copies built in memory), one range gets its part,
// and neither they nor eight downloads at once raise the host's peak memory.
TEST_F(WebHost, DownloadsAreStreamedAndManyRangesGetTheWholeFile) {
  const std::string file = randomBytes(1 << 20);
  writeBytes(server_->filesDir() / "big.bin", file);
  const long before = peakKb();
  ASSERT_GT(before, 0);

  std::string ranges = "Range: bytes=0-";
  for (int i = 1; i < 128; ++i) ranges += ",0-";
  RawClient many(server_->port());
  ASSERT_TRUE(many.send(get("/download/big.bin", ranges + "\r\n")));
  std::optional<Reply> reply = many.reply(20000ms);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_LE(reply->bytes, file.size() + 1024);
  EXPECT_TRUE(reply->body == file);

  ASSERT_TRUE(many.send(get("/download/big.bin", "Range: bytes=1000-1999\r\n")));
  reply = many.reply(20000ms);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 206);
  EXPECT_TRUE(reply->body == file.substr(1000, 1000));

  std::atomic<int> whole{0};
  std::vector<std::jthread> downloads;
  for (int i = 0; i < 8; ++i) {
    downloads.emplace_back([&] {
      RawClient c(server_->port());
      std::optional<Reply> r = c.send(get("/download/big.bin")) ? c.reply(20000ms) : std::nullopt;
      if (r && r->status == 200 && r->body == file) ++whole;
    });
  }
  downloads.clear();  // joins them
  EXPECT_EQ(whole, 8);
  const long grownKb = peakKb() - before;
  EXPECT_LT(grownKb, 4 * 1024) << "the host's peak memory grew by " << grownKb << " kB";
}

// Ranges are judged against the file's size before any byte goes out: one that starts
// past the end is 416 with the size, one that runs past the end is cut to it, and no
// reply promises bytes it does not send. A range that spun a worker for ever (promising
// more than the file holds) would leave these without an answer, and sixteen of them
// would leave the host without workers for the list request after them.
TEST_F(WebHost, RangesAreCheckedAgainstTheFileSize) {
  const std::string file = randomBytes(1000);
  writeBytes(server_->filesDir() / "k.bin", file);
  struct Case {
    const char* range;
    int status;
    const char* contentRange;  // expected Content-Range value, "" for none, nullptr: not checked
    std::size_t offset, length;  // of the body in the file
  } cases[] = {
      {"bytes=999-1999", 206, "bytes 999-999/1000", 999, 1},
      {"bytes=5000-", 416, "bytes */1000", 0, 0},
      {"bytes=1000-1000", 416, "bytes */1000", 0, 0},
      {"bytes=1000-", 416, "bytes */1000", 0, 0},
      {"bytes=0-0", 206, "bytes 0-0/1000", 0, 1},
      {"bytes=10-19", 206, "bytes 10-19/1000", 10, 10},
      {"bytes=990-", 206, "bytes 990-999/1000", 990, 10},
      {"bytes=-10", 206, "bytes 990-999/1000", 990, 10},
      {"bytes=-5000", 206, "bytes 0-999/1000", 0, 1000},
      {"bytes=0-9223372036854775806", 206, "bytes 0-999/1000", 0, 1000},
      {"bytes=9223372036854775806-", 416, "bytes */1000", 0, 0},
      // Numbers past 63 bits: the library refuses the header before any handler runs.
      {"bytes=0-99999999999999999999999", 416, nullptr, 0, 0},
      {"bytes=0-1,5000-", 200, "", 0, 1000},  // several: the whole file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    RawClient client(server_->port());
    ASSERT_TRUE(client.send(get("/download/k.bin", std::string("Range: ") + c.range + "\r\n")));
    const std::optional<Reply> r = client.reply(5000ms);
    ASSERT_TRUE(r) << "no whole reply";
    EXPECT_EQ(r->status, c.status);
    const std::size_t at = r->head.find("Content-Range: ");
    const std::string contentRange =
        at == std::string::npos ? "" : r->head.substr(at + 15, r->head.find("\r\n", at) - at - 15);
    if (c.contentRange) {
      EXPECT_EQ(contentRange, c.contentRange);
    }
    EXPECT_TRUE(r->body == file.substr(c.offset, c.length)) << r->body.size() << " bytes";
    // The connection stays usable: the reply held exactly what its head said.
    ASSERT_TRUE(client.send(get("/highscore.php")));
    const std::optional<Reply> next = client.reply(5000ms);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
  }
  // An empty file has no byte to serve.
  writeBytes(server_->filesDir() / "empty.bin", "");
  RawClient empty(server_->port());
  ASSERT_TRUE(empty.send(get("/download/empty.bin", "Range: bytes=0-\r\n")));
  const std::optional<Reply> r = empty.reply(5000ms);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 416);
  EXPECT_NE(r->head.find("Content-Range: bytes */0\r\n"), std::string::npos) << r->head;

  // Ranges on replies that are not files are ignored rather than cut.
  RawClient list(server_->port());
  ASSERT_TRUE(list.send(get("/highscore.php", "Range: bytes=5000-\r\n")));
  const std::optional<Reply> l = list.reply(5000ms);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->status, 200);

  // Sixteen past-the-end requests at once leave the workers free.
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 16; ++i) {
    held.push_back(std::make_unique<RawClient>(server_->port()));
    ASSERT_TRUE(held.back()->send(get("/download/k.bin", "Range: bytes=999-1999\r\n")));
  }
  RawClient normal(server_->port());
  ASSERT_TRUE(normal.send(get("/highscore.php")));
  const std::optional<Reply> answered = normal.reply(8000ms);
  ASSERT_TRUE(answered) << "no answer after 16 past-the-end ranges";
  EXPECT_EQ(answered->status, 200);
}

// Requests sent together on one connection are all answered, in order.
TEST_F(WebHost, PipelinedRequestsAreAllAnswered) {
  writeBytes(server_->filesDir() / "small.txt", "hello\n");
  RawClient c(server_->port());
  ASSERT_TRUE(c.send(get("/highscore.php") + get("/download/small.txt") + get("/nothing")));
  const int expected[] = {200, 200, 404};
  for (int status : expected) {
    const std::optional<Reply> r = c.reply(5000ms);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, status);
  }
}

TEST_F(WebHost, HeadsLargerThanTheLimitAreRefused) {
  RawClient c(server_->port());
  ASSERT_TRUE(c.send("GET /highscore.php HTTP/1.1\r\n"));
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(c.send("X-Filler-" + std::to_string(i) + ": " + std::string(1000, 'f') + "\r\n"));
  const std::optional<Reply> r = c.reply(5000ms);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 431);
  EXPECT_TRUE(c.closedWithin(5000ms));
}

// A head over the limit is refused however it arrives, also in one piece with its end.
TEST_F(WebHost, AHeadOverTheLimitInOnePieceIsRefused) {
  std::string head = "GET /highscore.php HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  while (head.size() < 40 * 1024) head += "X-Filler: " + std::string(1000, 'f') + "\r\n";
  RawClient c(server_->port());
  ASSERT_TRUE(c.send(head + "\r\n"));
  const std::optional<Reply> r = c.reply(5000ms);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 431);
  EXPECT_TRUE(c.closedWithin(5000ms));
}

// Heads that leave open where their body ends are refused and their connections closed,
// before any worker reads them.
TEST_F(WebHost, AmbiguousBodyLengthsAreRefused) {
  const char* heads[] = {
      "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n",
      "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n",
      "Content-Length: 5\r\nContent-Length: 6\r\n",
      "Content-Length: 5, 6\r\n",
      "Content-Length: -5\r\n",
      "Content-Length: 0x5\r\n",
      "Transfer-Encoding: gzip\r\n",
      "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n",
  };
  for (const char* extra : heads) {
    SCOPED_TRACE(extra);
    RawClient c(server_->port());
    ASSERT_TRUE(c.send(std::string("POST /highscore.php HTTP/1.1\r\nHost: 127.0.0.1\r\n") + extra + "\r\nhello"));
    const std::optional<Reply> r = c.reply(5000ms);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_TRUE(c.closedWithin(5000ms));
  }
  // Equal lengths said twice, and a chunked body, are read as usual.
  RawClient twice(server_->port());
  ASSERT_TRUE(twice.send("GET /highscore.php HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nhi" +
                         get("/highscore.php")));
  for (int i = 0; i < 2; ++i) {
    const std::optional<Reply> r = twice.reply(5000ms);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
  }
  RawClient chunked(server_->port());
  ASSERT_TRUE(chunked.send("GET /highscore.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                           "3;x=y\r\nabc\r\n0\r\nX-Trailer: 1\r\n\r\n" + get("/nothing")));
  const std::optional<Reply> a = chunked.reply(5000ms), b = chunked.reply(5000ms);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->status, 200);
  EXPECT_EQ(b->status, 404);
}

// Chunked bodies that never end, and bodies over the limit, hold connections, not
// workers: sixteen of each leave a list request answered at once. A host whose workers
// read such bodies answers only when their deadline cuts them off, after seconds.
TEST_F(WebHost, UnendingAndOversizedBodiesHoldNoWorker) {
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 16; ++i) {
    held.push_back(std::make_unique<RawClient>(server_->port()));
    ASSERT_TRUE(held.back()->send("POST /highscore.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                  "Transfer-Encoding: chunked\r\n\r\n10\r\n0123456789abcdef\r\n"));
    held.push_back(std::make_unique<RawClient>(server_->port()));
    ASSERT_TRUE(held.back()->send("POST /highscore.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                  "Content-Length: 1000000\r\n\r\n" + std::string(1000, 'x')));
  }
  std::jthread trickle([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      for (std::size_t i = 0; i < held.size(); i += 2) held[i]->send("1\r\nx\r\n");
      for (int i = 0; i < 5 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(100ms);
    }
  });
  // The oversized ones are refused at once.
  for (std::size_t i = 1; i < held.size(); i += 2) {
    const std::optional<Reply> r = held[i]->reply(5000ms);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
  }
  RawClient normal(server_->port());
  ASSERT_TRUE(normal.send(get("/highscore.php")));
  const std::optional<Reply> reply = normal.reply(30000ms);
  ASSERT_TRUE(reply) << "no answer while 16 chunked bodies go on";
  EXPECT_EQ(reply->status, 200);
  // Answered while the unending bodies still come, not once their deadline cut them off.
  int stillConnected = 0;
  for (std::size_t i = 0; i < held.size(); i += 2) stillConnected += !held[i]->closedWithin(0ms);
  EXPECT_EQ(stillConnected, 16) << "the answer came only after the chunked bodies were cut off";
}

// Bodies under way are held within one bound over all connections, not only one per
// request: 62 connections each sending most of a 1 MiB body leave the host's memory
// grown by the bound at most (the rest are answered 503), and the memory goes back when
// they end.
TEST_F(WebHost, BytesHeldForBodiesAreBoundedAcrossConnections) {
  server_.reset();
  server_ = std::make_unique<ServerProcess>(
      dir_.path(), std::vector<std::string>{"--verify", "--campaign", KORVANA_CAMPAIGN_ARCHIVE});
  ASSERT_TRUE(server_->running());
  const std::string pid = std::to_string(server_->pid());
  const long before = procStatusKb(pid, "VmRSS");
  ASSERT_GT(before, 0);
  constexpr std::size_t kBody = 1u << 20;
  const std::string body(kBody - 1, 'b');  // one byte short: the request stays under way
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 62; ++i) {
    held.push_back(std::make_unique<RawClient>(server_->port()));
    held.back()->send("POST /replays.php?name=Ann&score=1&hash=x HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      "Content-Length: " + std::to_string(kBody) + "\r\n\r\n");
    held.back()->send(body);
  }
  // The host has read what it takes when its memory stops growing.
  long now = procStatusKb(pid, "VmRSS"), last = -1;
  for (int i = 0; i < 50 && now != last; ++i) {
    std::this_thread::sleep_for(200ms);
    last = now;
    now = procStatusKb(pid, "VmRSS");
  }
  const long grownKb = now - before;
  EXPECT_LT(grownKb, 52 * 1024) << "holding 62 bodies grew the host by " << grownKb << " kB";
  held.clear();
  // And it gives the memory back once they are gone.
  long after = procStatusKb(pid, "VmRSS");
  for (int i = 0; i < 50 && after - before > 8 * 1024; ++i) {
    std::this_thread::sleep_for(200ms);
    after = procStatusKb(pid, "VmRSS");
  }
  EXPECT_LT(after - before, 8 * 1024) << "still " << after - before << " kB more than before";
}

// One address may hold its share of the connection slots, no more; a slot it gives back
// can be taken again.
TEST_F(WebHost, AnAddressHoldsNoMoreThanItsShareOfConnections) {
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 64; ++i) held.push_back(std::make_unique<RawClient>(server_->port()));
  RawClient refused(server_->port());
  const std::optional<Reply> r = refused.reply(5000ms);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 503);
  EXPECT_TRUE(refused.closedWithin(5000ms));
  held.pop_back();
  // The host sees the slot given back a moment later.
  bool answered = false;
  for (int attempt = 0; attempt < 50 && !answered; ++attempt) {
    RawClient again(server_->port());
    const std::optional<Reply> a = again.send(get("/highscore.php")) ? again.reply(5000ms) : std::nullopt;
    answered = a && a->status == 200;
    if (!answered) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(answered);
}

// The patch URL of the update reply comes from the host's own public address, never
// from the Host header a client sends.
TEST(WebHostUpdate, PatchUrlComesFromThePublicAddress) {
  struct Case {
    std::vector<std::string> options;
    const char* patch;
    const char* expected;  // "@" stands for the address the host listens on
  } cases[] = {
      {{}, "patch.dat", "@/download/patch.dat"},
      {{"--public-url", "https://updates.example.org/korvana/"}, "patch.dat",
       "https://updates.example.org/korvana/download/patch.dat"},
      {{"--public-url", "http://example.org:8080"}, "https://cdn.example.net/p.dat", "https://cdn.example.net/p.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    TempDir dir;
    ServerProcess server(dir.path(), c.options);
    ASSERT_TRUE(server.running());
    writeBytes(server.filesDir() / "update.cfg", std::string("version 1.0.3\npatch ") + c.patch + "\n");
    std::string expected = c.expected;
    if (expected[0] == '@') expected = server.url() + expected.substr(1);
    RawClient client(server.port());
    ASSERT_TRUE(client.send("GET /update.php HTTP/1.1\r\nHost: evil.example:666\r\n\r\n"));
    const std::optional<Reply> r = client.reply(5000ms);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "1 0 3 " + expected);
  }
  for (const char* bad : {"ftp://example.org", "http://", "http://a b", "example.org"}) {
    TempDir dir;
    EXPECT_EQ(runProgram({KORVANA_SERVER_BIN, "--port", "0", "--public-url", bad}, dir.path()), 2) << bad;
  }
}

TEST(WebHostChecks, RequestFraming) {
  EXPECT_EQ(server::requestHeadEnd("GET / HTTP/1.1\r\nHost: x\r\n"), std::string::npos);
  EXPECT_EQ(server::requestHeadEnd("GET / HTTP/1.1\r\n\r\nGET"), 18u);
  struct Case {
    const char* head;
    std::size_t body;
  } cases[] = {
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\n", 5},
      {"POST / HTTP/1.1\r\ncontent-length:7 \r\n\r\n", 7},
      {"POST / HTTP/1.1\r\nContent-Length: 70000\r\n\r\n", 0},  // over the limit: the library refuses it
      {"POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\n", 0},
      {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 0},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n", 0},
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n", 5},
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", 0},
      {"GET /Content-Length: 5 HTTP/1.1\r\n\r\n", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(server::expectedBodyBytes(c.head, 65536), c.body) << c.head;
}

TEST(WebHostChecks, ChunkedBodies) {
  struct Case {
    const char* body;
    std::size_t maxData;
    server::ChunkScan scan;
    std::size_t end;
  } cases[] = {
      {"0\r\n\r\n", 10, server::ChunkScan::Done, 5},
      {"3\r\nabc\r\n0\r\n\r\nGET", 10, server::ChunkScan::Done, 13},
      {"3;ext=1\r\nabc\r\nA\r\n0123456789\r\n0\r\nT: 1\r\n\r\n", 20, server::ChunkScan::Done, 40},
      {"3\r\nabc\r\n", 10, server::ChunkScan::More, 0},
      {"3\r\nab", 10, server::ChunkScan::More, 0},
      {"3\r\nabcd\r\n", 10, server::ChunkScan::Bad, 0},
      {"x\r\n", 10, server::ChunkScan::Bad, 0},
      {"-1\r\n", 10, server::ChunkScan::Bad, 0},
      {"\r\n", 10, server::ChunkScan::Bad, 0},
      {"ffffffffffffffffff\r\n", 10, server::ChunkScan::Bad, 0},
      {"B\r\n", 10, server::ChunkScan::TooLarge, 0},
      {"6\r\nabcdef\r\n6\r\n", 10, server::ChunkScan::TooLarge, 0},
  };
  for (const Case& c : cases) {
    server::ChunkCursor cursor;
    std::size_t end = 0;
    EXPECT_EQ(server::scanChunkedBody(c.body, cursor, c.maxData, end), c.scan) << c.body;
    if (c.scan == server::ChunkScan::Done) {
      EXPECT_EQ(end, c.end) << c.body;
    }
  }
  // Fed a byte at a time, the scan goes on where it stopped and ends at the same place.
  const std::string body = "3\r\nabc\r\n10\r\n0123456789abcdef\r\n0\r\n\r\n";
  server::ChunkCursor cursor;
  std::size_t end = 0;
  for (std::size_t n = 1; n < body.size(); ++n)
    ASSERT_EQ(server::scanChunkedBody(std::string_view(body).substr(0, n), cursor, 100, end), server::ChunkScan::More);
  EXPECT_EQ(server::scanChunkedBody(body, cursor, 100, end), server::ChunkScan::Done);
  EXPECT_EQ(end, body.size());
}

TEST(WebHostChecks, ByteRanges) {
  using R = server::ByteRange;
  struct Case {
    const char* header;
    std::size_t size;
    R::Kind kind;
    std::size_t offset, length;
  } cases[] = {
      {"bytes=0-0", 10, R::Part, 0, 1},
      {"bytes=5-", 10, R::Part, 5, 5},
      {"bytes=5-100", 10, R::Part, 5, 5},
      {"BYTES = 2 - 3", 10, R::Whole, 0, 0},  // blanks inside the unit: not a range
      {"bytes= 2-3 ", 10, R::Part, 2, 2},
      {"bytes=-3", 10, R::Part, 7, 3},
      {"bytes=-30", 10, R::Part, 0, 10},
      {"bytes=-0", 10, R::Unsatisfiable, 0, 0},
      {"bytes=10-", 10, R::Unsatisfiable, 0, 0},
      {"bytes=0-", 0, R::Unsatisfiable, 0, 0},
      {"bytes=-1", 0, R::Unsatisfiable, 0, 0},
      {"bytes=99999999999999999999999-", 10, R::Unsatisfiable, 0, 0},
      {"bytes=0-99999999999999999999999", 10, R::Part, 0, 10},
      {"bytes=3-2", 10, R::Whole, 0, 0},
      {"bytes=1-2,4-5", 10, R::Whole, 0, 0},
      {"bytes=x-2", 10, R::Whole, 0, 0},
      {"bytes=-", 10, R::Whole, 0, 0},
      {"items=1-2", 10, R::Whole, 0, 0},
      {"", 10, R::Whole, 0, 0},
  };
  for (const Case& c : cases) {
    const R r = server::resolveRange(c.header, c.size);
    EXPECT_EQ(r.kind, c.kind) << c.header;
    if (r.kind == R::Part) {
      EXPECT_EQ(r.offset, c.offset) << c.header;
      EXPECT_EQ(r.length, c.length) << c.header;
    }
  }
}

}  // namespace

namespace {

// Forged submissions from one address (the digest is public arithmetic) push out only
// that address's own waiting scores, never a player's from another address; a full list
// gives up the oldest of the address that holds the most.
TEST(WebHostChecks, WaitingScoresAreKeptFairlyPerAddress) {
  using server::PendingScores;
  const auto t0 = PendingScores::Clock::now();
  PendingScores waiting(1000, 20, std::chrono::seconds(120));
  waiting.hold("Ann", 4000, "192.0.2.7", t0);
  for (int i = 0; i < 1000; ++i) waiting.hold("Forged" + std::to_string(i), 4000, "198.51.100.9", t0);
  EXPECT_EQ(waiting.size(), 21u);
  EXPECT_FALSE(waiting.take("Ann", 4000, "198.51.100.9"));  // the name and score alone are not enough
  EXPECT_TRUE(waiting.take("Ann", 4000, "192.0.2.7"));
  EXPECT_TRUE(waiting.take("Forged999", 4000, "198.51.100.9"));
  EXPECT_FALSE(waiting.take("Forged0", 4000, "198.51.100.9"));  // pushed out by its own address

  // Many addresses fill the list: the one holding the most gives way.
  PendingScores small(10, 5, std::chrono::seconds(120));
  small.hold("Ann", 1, "a", t0);
  for (int i = 0; i < 5; ++i) small.hold("B" + std::to_string(i), 1, "b", t0);
  for (int i = 0; i < 4; ++i) small.hold("C" + std::to_string(i), 1, "c", t0);
  const auto out = small.hold("D", 1, "d", t0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].name, "B0");
  EXPECT_TRUE(small.take("Ann", 1, "a"));
  // And all wait no longer than the wait.
  EXPECT_EQ(small.expire(t0 + std::chrono::seconds(121)).size(), 9u);
  EXPECT_EQ(small.size(), 0u);

  EXPECT_EQ(server::addressKey("2001:db8:1:2:3:4:5:6"), "2001:db8:1:2::/64");
  EXPECT_EQ(server::addressKey("192.0.2.7"), "192.0.2.7");
}

}  // namespace

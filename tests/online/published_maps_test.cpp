// Published maps on a real korvana-server --verify on loopback: a designer's map with its
// proof (POST /maps/publish) from the 202 to "published N", the refusals (at once, or by
// the worker's check) that keep nothing, hidden maps, the bounds on open uploads, and
// players' runs on a published map (POST /maps/runs) that become its records. The
// workers' own checks (server::checkMapUpload, server::checkMapRun) are tested first on
// their own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/sha1.h"
#include "editor/map_check.h"
#include "editor/publish.h"
#include "gameplay/replay.h"
#include "levelfiles/map_file.h"
#include "online/client.h"
#include "online_test_support.h"
#include "protocol/web_host.h"
// The tests' map fixtures (the host's own published_maps.h shares the name).
#include "../support/published_maps.h"
#include "replay_check.h"
#include "score_store.h"
#include "time_factor.h"

namespace {

using namespace online_test;

const fs::path kArchive = KORVANA_CAMPAIGN_ARCHIVE;

// Copies the bytes one for one into a string, which is the body type httplib's Post takes; no
// encoding is applied.
std::string textOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
// Wraps a map and its proof in the same upload format the publishing clients send, so the host and
// checkMapUpload see what a real client would post.
std::vector<uint8_t> envelope(const std::vector<uint8_t>& map, const std::vector<uint8_t>& proof) {
  return editor::encodePublishUpload({map, proof});
}
// The SHA-1 hex digest of the map bytes, which the tests compare with a verdict's digest and pass
// as the ?map= key of a run upload and as the key of findMapByDigest.
std::string digestOf(const std::vector<uint8_t>& map) { return common::sha1Hex(map.data(), map.size()); }

// text as a regex that matches it alone.
std::string literal(const std::string& text) {
  // Each regex metacharacter is prefixed with a backslash: "$&" in the replacement is the matched
  // character, so "a.b (c)" becomes "a\.b \(c\)". The regex is static, so it is compiled only
  // once.
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// The map with a car gone: it loads, and the map checker refuses it.
std::vector<uint8_t> brokenMap(std::vector<std::string>& reasons) {
  // Overwrites the first "......R" with seven dots, which removes that R cell and keeps the
  // length. The fixture text must contain the pattern, because a find that returns npos makes
  // replace throw std::out_of_range.
  std::string text = test_support::publishedMapText();
  text.replace(text.find("......R"), 7, ".......");
  const std::vector<uint8_t> map = test_support::mapFileFromText(text, test_support::publishedMeta());
  levelfiles::MapData loaded;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and this function returns
  // the map.
  EXPECT_TRUE(levelfiles::loadLevelMapFromMemory(map, loaded));
  // Only errors become reasons, in the checker's order. The callers join them with newlines and
  // expect the host to report the same lines in the same order.
  for (const editor::MapProblem& p : editor::checkMap(loaded))
    if (!p.warning) reasons.push_back(editor::describeProblem(p));
  return map;
}

// ---- the workers' checks ----------------------------------------------------------

TEST(MapChecks, AnUploadIsProvenAsTheHostListsIt) {
  // First the verdict fields and the budget charge of an upload that is proven, then four refusals
  // that each run on a fresh budget.
  const editor::PublishUpload& won = test_support::publishedUpload();
  server::CheckBudget budget;
  const server::MapVerdict ok = server::checkMapUpload(envelope(won.map, won.proof), budget);
  ASSERT_TRUE(ok.ok) << ok.reason;
  EXPECT_EQ(ok.digest, digestOf(won.map));
  EXPECT_EQ(ok.meta.title, "Two Cars");
  EXPECT_EQ(ok.meta.author, "Test Designer");
  EXPECT_EQ(ok.map, won.map);
  EXPECT_EQ(ok.proof, won.proof);
  EXPECT_GT(ok.frames, 0u);
  // The budget starts at the host's maxima and the check subtracts what it used, so the frames and
  // bytes left are the maximum minus the verdict's frames and inflated bytes.
  EXPECT_EQ(budget.frames, server::kMaxCheckedFrames - ok.frames);
  EXPECT_EQ(budget.bodyBytes, server::kMaxCheckedBodyBytes - ok.inflated);
  // The work charged for a job is more than its frames alone.
  EXPECT_GT(server::checkWork(ok), int64_t(ok.frames));

  std::vector<std::string> brokenReasons;
  const std::vector<uint8_t> broken = brokenMap(brokenReasons);
  ASSERT_GE(brokenReasons.size(), 1u);
  std::string joined;
  // Each reason is escaped and the reasons are joined with a newline, so regex_match, which must
  // match the whole reason, accepts only the same errors in the same order, one per line.
  for (const std::string& r : brokenReasons) joined += (joined.empty() ? "" : "\n") + literal(r);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string reason;  // a regex
  };
  const Case cases[] = {
      {"a damaged envelope", {'K', 'V'}, "damaged upload: not a map upload"},
      {"a losing proof", envelope(won.map, test_support::losingProof()), R"(the proof loses: \d of 4 escaped)"},
      {"other bytes", envelope(won.map, test_support::proofOnOtherBytes()), "the proof was recorded on other map bytes"},
      {"checker errors, one a line", envelope(broken, test_support::recordProof(broken)), joined},
  };
  for (const Case& c : cases) {
    // Each case gets its own budget, so what an earlier case spent cannot turn a later refusal
    // into an over-budget one.
    server::CheckBudget b;
    const server::MapVerdict v = server::checkMapUpload(c.bytes, b);
    EXPECT_FALSE(v.ok) << c.what;
    EXPECT_TRUE(std::regex_match(v.reason, std::regex(c.reason))) << c.what << ": " << v.reason;
    // A refused verdict carries no map or proof bytes onward.
    EXPECT_TRUE(v.map.empty() && v.proof.empty()) << c.what;
  }
}

TEST(MapChecks, ARunIsJudgedOnThePublishedBytes) {
  const editor::PublishUpload& won = test_support::publishedUpload();
  gameplay::Replay run;
  std::string error;
  ASSERT_TRUE(gameplay::decodeReplay(won.proof, run, error)) << error;
  server::CheckBudget budget;
  const server::MapRunVerdict ok = server::checkMapRun(won.proof, won.map, budget);
  ASSERT_TRUE(ok.ok) << ok.reason;
  // The level score is the replay's end score minus its start score, not the end score alone.
  EXPECT_EQ(ok.levelScore, int64_t(run.result.score) - run.start.score);
  EXPECT_GT(ok.levelScore, 0);
  EXPECT_EQ(ok.clicks, int64_t(run.clicks.size()));
  EXPECT_EQ(ok.timeMs, int64_t(gameplay::runTimeMs(run)));
  EXPECT_EQ(ok.frames, run.frames());
  // The run check charges the budget for exactly the replay's frames.
  EXPECT_EQ(budget.frames, server::kMaxCheckedFrames - run.frames());

  struct Case {
    const char* what;
    std::vector<uint8_t> replay, map;
    std::string reason;  // a regex
  };
  const Case cases[] = {
      {"a loss", test_support::losingProof(), won.map, R"(the run is not won \(lost\))"},
      {"other bytes", test_support::proofOnOtherBytes(), won.map, "the run was played on other map bytes"},
      {"at easy", test_support::recordProof(won.map, 1), won.map, "the run is not at hard"},
      {"the map gone", won.proof, {}, "no such map"},
      {"no replay", won.map, won.map, "not a replay file.*"},
  };
  for (const Case& c : cases) {
    server::CheckBudget b;
    const server::MapRunVerdict v = server::checkMapRun(c.replay, c.map, b);
    EXPECT_FALSE(v.ok) << c.what;
    EXPECT_TRUE(std::regex_match(v.reason, std::regex(c.reason))) << c.what << ": " << v.reason;
  }
}

// A replay whose body inflates past what is left of the budget: the reader gives back
// nothing of it, yet it inflated up to the bound. That is work done, counted, and the
// replay is refused as over the budget (not as damaged).
TEST(MapChecks, AReplayTooLargeWhenInflatedIsOverBudgetAndItsWorkCounted) {
  const std::vector<uint8_t>& replay = test_support::publishedUpload().proof;
  // This is far less than the published proof inflates to. Each of the three checks below stops at
  // exactly this many inflated bytes and leaves nothing of the budget.
  constexpr size_t kLeft = 4096;
  {
    server::CheckBudget budget;
    budget.bodyBytes = kLeft;
    const server::GameVerdict v =
        server::checkCampaignGame(gameplay::encodeReplayBundle({replay}), kArchive, 100, budget);
    EXPECT_FALSE(v.ok);
    EXPECT_TRUE(v.overBudget) << v.reason;
    EXPECT_EQ(v.inflated, kLeft);
    EXPECT_EQ(budget.bodyBytes, 0u);
    // Work is a fixed cost per job, plus one per replay, plus the inflated bytes divided by
    // kInflatedBytesPerWork with integer division.
    EXPECT_EQ(server::checkWork(v), server::kWorkPerJob + server::kWorkPerReplay +
                                        int64_t(kLeft) / server::kInflatedBytesPerWork);
    EXPECT_NE(v.reason.find("more to play than the host plays for one game"), std::string::npos) << v.reason;
  }
  {
    server::CheckBudget budget;
    budget.bodyBytes = kLeft;
    const server::MapRunVerdict v = server::checkMapRun(replay, test_support::publishedUpload().map, budget);
    EXPECT_TRUE(v.overBudget) << v.reason;
    EXPECT_EQ(v.inflated, kLeft);
    EXPECT_EQ(budget.bodyBytes, 0u);
  }
  {
    server::CheckBudget budget;
    budget.bodyBytes = kLeft;
    const server::MapVerdict v = server::checkMapUpload(envelope(test_support::publishedUpload().map, replay), budget);
    EXPECT_TRUE(v.overBudget) << v.reason;
    EXPECT_EQ(v.inflated, kLeft);
    EXPECT_EQ(budget.bodyBytes, 0u);
  }
}

// ---- a real host --------------------------------------------------------------------

// A connected socket to the host with send and receive timeouts, or -1.
int connectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  // The scaled limit's count is in milliseconds and is divided down to whole seconds for the
  // timeval; the microseconds stay zero.
  timeval limit{int(scaled(std::chrono::seconds(20)).count() / 1000), 0};
  // With both timeouts set, a host that neither reads nor answers makes send or recv fail instead
  // of hanging the test.
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // Only the loopback address is used, since every host in these tests listens there.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The host's answer (its head) to a POST that announces `length` bytes and sends none.
std::string announcedOnly(int port, const std::string& target, size_t length) {
  const int fd = connectTo(port);
  if (fd < 0) return "";
  // Only the head is sent. The host must answer from Content-Length alone, and the loop below
  // reads until the blank line that ends its head.
  const std::string head = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                           std::to_string(length) + "\r\n\r\n";
  std::string answer;
  // MSG_NOSIGNAL makes a send to a closed peer fail with an error rather than raise SIGPIPE, which
  // would end the test process.
  if (send(fd, head.data(), head.size(), MSG_NOSIGNAL) == ssize_t(head.size())) {
    char buf[4096];
    // Reading stops at the end of the head, or when recv returns 0 (closed) or -1 (timeout or
    // error). Whatever arrived is returned, and "" means no answer.
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) {
      answer.append(buf, size_t(n));
      if (answer.find("\r\n\r\n") != std::string::npos) break;
    }
  }
  close(fd);
  return answer;
}

// A chunked POST of up to `total` bytes, sent until the host answers or stops reading: the
// host's answer (its status line first), or "" when none came.
std::string chunkedFlood(int port, const std::string& path, size_t total) {
  const int fd = connectTo(port);
  std::string answer;
  if (fd >= 0) {
    const auto sendAll = [fd](const std::string& bytes) {
      for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += size_t(n);
      }
      return true;
    };
    // The chunk-size line is hexadecimal: "10000" announces 0x10000 = 65536 bytes, which matches
    // the payload. The terminating zero-size chunk is never sent, so the body never ends and only
    // the host's bound can answer it.
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
    // With no Content-Length the host cannot refuse in advance; it can only count bytes as they
    // arrive.
    bool going = sendAll("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n");
    // At most total / 65536 chunks are sent, rounded up. For a total of twice the upload bound,
    // the host's answer must come partway through.
    for (size_t sent = 0; going && sent < total; sent += 0x10000) {
      pollfd p{fd, POLLIN, 0};
      // A zero-timeout poll: as soon as the socket is readable (an answer or a close), no more
      // chunks are sent and the loop goes on to read the answer.
      if (poll(&p, 1, 0) > 0) break;  // answered
      going = sendAll(chunk);
    }
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) {
      answer.append(buf, size_t(n));
      if (answer.find("\r\n\r\n") != std::string::npos) break;
    }
  }
  close(fd);
  return answer;
}

// The parts of an HTTP answer the tests compare. A status of 0 means no answer arrived.
struct Answer {
  int status = 0;
  std::string body;
  std::string location, retryAfter;
};

Answer answerOf(const httplib::Result& res) {
  Answer a;
  // A failed request, such as no connection or a timeout, leaves the answer at status 0 with empty
  // fields.
  if (!res) return a;
  a.status = res->status;
  a.body = res->body;
  a.location = res->get_header_value("Location");
  a.retryAfter = res->get_header_value("Retry-After");
  return a;
}

// Each test gets its own temporary directory and store. Hosts and workers started by a test all
// point at that store, so they share jobs, maps and records.
class PublishedMaps : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty result means no store could be set up, and the test stops there.
    store_ = storeFor(dir_.path());
    ASSERT_FALSE(store_.empty());
    // The host is given this directory with --files, so it must exist before a host starts.
    fs::create_directories(dir_.path() / "files");
  }

  std::unique_ptr<ServerProcess> host(const std::string& tag, std::vector<std::string> extra = {}) {
    // Port 0 lets the host choose its own port, which is then read back through port() and url().
    // --verify makes the host queue uploads as jobs to be played.
    std::vector<std::string> args = {KORVANA_SERVER_BIN, "--port", "0", "--db", store_, "--files",
                                     (dir_.path() / "files").string(), "--verify", "--campaign", kArchive.string()};
    // Extra flags are appended after the defaults, for example "--verify-workers 0", which leaves
    // jobs open for a separate worker or for none.
    args.insert(args.end(), extra.begin(), extra.end());
    auto p = std::make_unique<ServerProcess>(dir_.path(), args, dir_.path() / (tag + ".out"), true);
    EXPECT_TRUE(p->running()) << p->output();
    return p;
  }
  std::unique_ptr<ServerProcess> worker(const std::string& tag, std::vector<std::string> extra = {}) {
    // A worker process that takes jobs from the same store. It has no port and answers no HTTP.
    std::vector<std::string> args = {KORVANA_SERVER_BIN, "verify-worker", "--db", store_, "--campaign",
                                     kArchive.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<ServerProcess>(dir_.path(), args, dir_.path() / (tag + ".out"), false);
  }

  static Answer post(const ServerProcess& to, const std::string& target, const std::string& body,
                     const std::string& address = "") {
    httplib::Client c("127.0.0.1", to.port());
    c.set_read_timeout(30, 0);
    c.set_write_timeout(30, 0);
    httplib::Headers headers;
    // The header is sent only when an address is given, and only a host started with
    // --trust-forwarded-for counts it as the client's address.
    if (!address.empty()) headers.emplace("X-Forwarded-For", address);
    return answerOf(c.Post(target, headers, body, "application/octet-stream"));
  }
  static Answer publish(const ServerProcess& to, const std::vector<uint8_t>& upload, const std::string& address = "") {
    return post(to, protocol::kMapPublishPath, textOf(upload), address);
  }
  static Answer sendRun(const ServerProcess& to, const std::string& digest, const std::string& name,
                        const std::vector<uint8_t>& run) {
    // The query string is built without escaping. Callers pass names already percent-encoded, as
    // in "Ann%20Lee".
    return post(to, std::string(protocol::kMapRunUploadPath) + "?map=" + digest + "&name=" + name, textOf(run));
  }
  static std::string get(const ServerProcess& from, const std::string& target) {
    httplib::Client c("127.0.0.1", from.port());
    auto res = c.Get(target);
    // The status and body are joined into one string such as "200 pending\n", so callers compare a
    // whole answer in one step.
    return res ? std::to_string(res->status) + " " + res->body : "(no answer)";
  }
  // The job of a 202 "job N".
  static std::string jobOf(const Answer& a) {
    if (a.status != 202 || a.body.rfind("job ", 0) != 0) return "";
    // The body has the form "job N\n": substr(4, size - 5) drops the "job " prefix and the
    // trailing newline. For example, "job 17\n" has 7 characters, so substr(4, 2) gives "17".
    return a.body.substr(4, a.body.size() - 5);
  }
  // Asks /verify.php until the job is decided: its answer.
  static std::string verdict(const ServerProcess& from, const std::string& job) {
    // The host is polled every 50 ms. Once the scaled deadline passes, the last state is returned
    // even if it is still pending, and the caller's check then fails with it.
    const auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(90));
    for (;;) {
      const std::string state = get(from, "/verify.php?job=" + job);
      // Any answer other than exactly "200 pending\n" counts as decided, including an error or
      // "(no answer)".
      if (state != "200 pending\n" || std::chrono::steady_clock::now() > deadline) return state;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Publishes the fixture's map on host and waits for it: the map's id.
  int64_t publishFixture(const ServerProcess& on) {
    const editor::PublishUpload& up = test_support::publishedUpload();
    const Answer queued = publish(on, envelope(up.map, up.proof));
    EXPECT_EQ(queued.status, 202) << queued.body;
    const std::string state = verdict(on, jobOf(queued));
    EXPECT_EQ(state.rfind("200 published ", 0), 0u) << state << on.output();
    // The map id is read from the text after the 14 characters of "200 published ". Callers check
    // that the id is greater than 0 before using it.
    return std::atoll(state.c_str() + 14);
  }

  // Opens a fresh ScoreStore on each call, runs the query and returns the first column of its
  // first row as an integer, or -1 when no row came back.
  int64_t count(const std::string& sql) {
    server::ScoreStore look;
    std::string error;
    EXPECT_TRUE(look.openAsIs(store_, error)) << error;
    server::SqlRows rows;
    auto s = look.pool().session(error);
    EXPECT_TRUE(s && s->run(sql, {}, &rows) && !rows.empty()) << sql;
    return rows.empty() ? -1 : rows[0].integer(0);
  }
  // Looks the map up by its digest in the shared store. An empty result means no map entry exists
  // for those bytes.
  std::optional<server::MapInfo> mapOf(const std::string& digest) {
    server::ScoreStore look;
    std::string error;
    EXPECT_TRUE(look.open(store_, error, 1)) << error;
    return look.findMapByDigest(digest);
  }

  TempDir dir_;
  std::string store_;
};

TEST_F(PublishedMaps, AProvenMapIsPublishedOnce) {
  auto web = host("host");
  const editor::PublishUpload& up = test_support::publishedUpload();
  const Answer queued = publish(*web, envelope(up.map, up.proof));
  ASSERT_EQ(queued.status, 202) << queued.body;
  const std::string job = jobOf(queued);
  ASSERT_FALSE(job.empty()) << queued.body;
  // The 202 points the client, through its Location header, at the verify URL of this same job.
  EXPECT_EQ(queued.location, "/verify.php?job=" + job);

  const std::string state = verdict(*web, job);
  ASSERT_EQ(state.rfind("200 published ", 0), 0u) << state << web->output();
  // The id is the text between "200 published " and the trailing newline.
  const std::string id = state.substr(14, state.size() - 15);
  // "attempt 1" shows that the worker played the job once and did not need a retry.
  EXPECT_TRUE(web->waitForOutput("playing map job " + job + ", attempt 1\n")) << web->output();
  EXPECT_TRUE(web->waitForOutput("published map " + id + "\n")) << web->output();
  const std::optional<server::MapInfo> map = mapOf(digestOf(up.map));
  ASSERT_TRUE(map);
  EXPECT_EQ(std::to_string(map->id), id);
  EXPECT_EQ(map->title, "Two Cars");
  EXPECT_EQ(map->author, "Test Designer");
  EXPECT_EQ(map->bytes, int64_t(up.map.size()));
  EXPECT_EQ(map->jobId, std::atoll(job.c_str()));
  // Once the map is published, no job parts are left for that job.
  EXPECT_EQ(count("SELECT COUNT(*) FROM job_parts"), 0);

  // The same map again: the entry there, at once, nothing queued.
  const Answer again = publish(*web, envelope(up.map, up.proof));
  // Bytes that are already published get a 200 answer at once, with the same entry.
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, "published " + id + "\n");
  EXPECT_EQ(count("SELECT COUNT(*) FROM maps"), 1);
  // Still one job: the second publish of the same bytes queued nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), 1);
  // The answers read as the publishing clients read them.
  const editor::PublishAnswer read = editor::parsePublishAnswer(again.status, again.body);
  EXPECT_EQ(read.kind, editor::PublishAnswerKind::Published);
  EXPECT_EQ(std::to_string(read.number), id);
}

// Every refusal, at once or by the worker, with its reason, and nothing of it kept.
TEST_F(PublishedMaps, RefusedUploadsKeepNothing) {
  auto web = host("host");
  const editor::PublishUpload& up = test_support::publishedUpload();
  std::vector<std::string> brokenReasons;
  const std::vector<uint8_t> broken = brokenMap(brokenReasons);
  // The empty first field is what the "no title" case is refused for, and the third field is the
  // author.
  const std::vector<uint8_t> untitled = test_support::publishedMapFile({"", "", "Test Designer"});
  std::vector<uint8_t> damagedMap = up.map;
  // Half of a valid map file, refused at once as a damaged map.
  damagedMap.resize(damagedMap.size() / 2);
  std::vector<uint8_t> damagedEnvelope = envelope(up.map, up.proof);
  // Removing the last byte of a valid envelope gives the "cut short" refusal, and the ".*" in the
  // pattern allows any detail after it.
  damagedEnvelope.resize(damagedEnvelope.size() - 1);

  struct Case {
    const char* what;
    std::vector<uint8_t> upload;
    int status;
    // For a 202, the pattern is matched against /verify.php's answer without its "200 ", not
    // against the upload's own body.
    std::string body;  // a regex of the answer, or with 202 of /verify.php's
  };
  // Only the first reason carries the "dropped: " prefix, and later reasons follow on their own
  // lines without it.
  std::string droppedBroken = "dropped: ";
  for (size_t i = 0; i < brokenReasons.size(); ++i) droppedBroken += (i ? "\n" : "") + literal(brokenReasons[i]);
  const Case cases[] = {
      {"a losing proof", envelope(up.map, test_support::losingProof()), 202, R"(dropped: the proof loses: \d of 4 escaped)"},
      {"a proof on other bytes", envelope(up.map, test_support::proofOnOtherBytes()), 202,
       "dropped: the proof was recorded on other map bytes"},
      {"a checker refusal", envelope(broken, test_support::recordProof(broken)), 202, droppedBroken},
      {"a proof at easy", envelope(up.map, test_support::recordProof(up.map, 1)), 202,
       "dropped: the proof is at easy, not hard"},
      {"no title", envelope(untitled, test_support::recordProof(untitled)), 400, "refused: no title"},
      {"a damaged map", envelope(damagedMap, up.proof), 400, "refused: damaged map file"},
      {"a damaged envelope", damagedEnvelope, 400, "refused: damaged upload: map upload cut short.*"},
      {"not an envelope", up.map, 400, "refused: damaged upload: not a map upload"},
  };
  for (const Case& c : cases) {
    const Answer a = publish(*web, c.upload);
    ASSERT_EQ(a.status, c.status) << c.what << ": " << a.body;
    std::string text = a.body;
    // A 202 means the refusal comes from the worker, so the test waits for the job to be decided
    // and takes its answer.
    if (a.status == 202) {
      const std::string state = verdict(*web, jobOf(a));
      ASSERT_EQ(state.rfind("200 ", 0), 0u) << c.what << ": " << state;
      text = state.substr(4);
    }
    ASSERT_FALSE(text.empty()) << c.what;
    // Drops the final newline so that regex_match can match the whole text without a trailing "\n"
    // in every pattern.
    text.pop_back();  // the last line's end
    EXPECT_TRUE(std::regex_match(text, std::regex(c.body))) << c.what << ": " << text;
    // Checked after every case, so a refusal that left a map or job parts behind is named by its
    // case.
    EXPECT_EQ(count("SELECT COUNT(*) FROM maps"), 0) << c.what;
    EXPECT_EQ(count("SELECT COUNT(*) FROM job_parts"), 0) << c.what;
  }
  // The worker's line comes after the verdict is stored.
  EXPECT_TRUE(web->waitForOutput("dropped map: the proof was recorded on other map bytes\n")) << web->output();

  // Larger than an upload may be: refused by its length before any body is read, and
  // chunked, as it comes.
  const std::string announced = announcedOnly(web->port(), protocol::kMapPublishPath, editor::kMaxPublishUploadBytes + 1);
  EXPECT_EQ(announced.rfind("HTTP/1.1 413", 0), 0u) << announced;
  // The flood sends up to twice the bound, so the 413 must arrive while the chunks are still
  // coming.
  const std::string chunked = chunkedFlood(web->port(), protocol::kMapPublishPath, editor::kMaxPublishUploadBytes * 2);
  EXPECT_EQ(chunked.rfind("HTTP/1.1 413", 0), 0u) << chunked;
  // Each upload path has its own bound: a body past a run's 4 MiB reaches this route.
  const Answer pastARun = publish(*web, std::vector<uint8_t>(editor::kMaxProofBytes + 1024, 'x'));
  EXPECT_EQ(pastARun.status, 400);
  EXPECT_EQ(pastARun.body, "refused: damaged upload: not a map upload\n");
  // Only the refusals answered with 202 made jobs, and all of those ended dropped; the 400 and 413
  // refusals made none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM jobs WHERE state <> 'dropped'"), 0);

  // A title with markup is only text: published, stored as sent.
  const std::string hostileTitle = "<b>Two & \"Cars\"</b><script>x()</script>";
  const std::vector<uint8_t> hostile = test_support::publishedMapFile({hostileTitle, "", "Test Designer"});
  const Answer queued = publish(*web, envelope(hostile, test_support::recordProof(hostile)));
  ASSERT_EQ(queued.status, 202) << queued.body;
  EXPECT_EQ(verdict(*web, jobOf(queued)).rfind("200 published ", 0), 0u);
  const std::optional<server::MapInfo> map = mapOf(digestOf(hostile));
  ASSERT_TRUE(map);
  EXPECT_EQ(map->title, hostileTitle);
}

// Two refusals of the map at once, one line each.
TEST_F(PublishedMaps, EveryProblemOfTheMapIsALine) {
  auto web = host("host");
  // An empty title and an author that is only spaces: two problems that are reported together, in
  // this order.
  const std::vector<uint8_t> bare = test_support::publishedMapFile({"", "", "  "});
  const Answer a = publish(*web, envelope(bare, test_support::recordProof(bare)));
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body, "refused: no title\nrefused: bad author: blank at the start or end\n");
  // The client splits the refusal into one reason per line.
  const editor::PublishAnswer read = editor::parsePublishAnswer(a.status, a.body);
  EXPECT_EQ(read.kind, editor::PublishAnswerKind::Refused);
  EXPECT_EQ(read.reasons.size(), 2u);
}

TEST_F(PublishedMaps, AHiddenMapIsWithdrawn) {
  auto web = host("host");
  const int64_t id = publishFixture(*web);
  ASSERT_GT(id, 0);
  const editor::PublishUpload& up = test_support::publishedUpload();
  // The map is hidden through the server's own command line on the same store. The command must
  // exit with 0 within 30000 ms.
  ASSERT_EQ(runProgramWithin({KORVANA_SERVER_BIN, "maps", "hide", std::to_string(id), "--db", store_},
                             dir_.path() / "hide.out", 30000),
            0)
      << readText(dir_.path() / "hide.out");
  const Answer again = publish(*web, envelope(up.map, up.proof));
  // Hidden bytes are refused with 410 rather than published again, and they queue nothing.
  EXPECT_EQ(again.status, 410);
  EXPECT_EQ(again.body, "refused: the host withdrew this map\n");
  // A run on a hidden map is answered as if the map did not exist.
  const Answer run = sendRun(*web, digestOf(up.map), "Ann", up.proof);
  EXPECT_EQ(run.status, 404);
  EXPECT_EQ(run.body, "no such map\n");
  // The only job is the first publish; neither the 410 nor the 404 queued anything.
  EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), 1);
}

// Uploads waiting to be played are bounded as games' are: an address's fifth 429, and
// everybody's past the bound 503, each with Retry-After; no worker plays them here.
TEST_F(PublishedMaps, OpenUploadsAreBoundedPerAddressAndInAll) {
  // With no worker, every accepted upload stays open, and with --trust-forwarded-for each
  // X-Forwarded-For value counts as its own address.
  auto web = host("host", {"--verify-workers", "0", "--trust-forwarded-for"});
  const editor::PublishUpload& up = test_support::publishedUpload();
  const std::vector<uint8_t> upload = envelope(up.map, up.proof);
  // One address uses up its per-address bound, and its next upload gets 429.
  for (int i = 0; i < server::kMaxOpenJobsPerAddress; ++i)
    ASSERT_EQ(publish(*web, upload, "192.0.2.1").status, 202) << i;
  const Answer over = publish(*web, upload, "192.0.2.1");
  EXPECT_EQ(over.status, 429);
  EXPECT_EQ(over.body, "refused: too many uploads of this address waiting to be verified\n");
  EXPECT_EQ(over.retryAfter, "60");
  int64_t open = server::kMaxOpenJobsPerAddress;
  for (int a = 2; open < server::kMaxOpenJobs; ++a)
    for (int i = 0; i < server::kMaxOpenJobsPerAddress && open < server::kMaxOpenJobs; ++i, ++open)
      ASSERT_EQ(publish(*web, upload, "192.0.2." + std::to_string(a)).status, 202);
  // An address with no open upload is refused with 503 once the total is full, not with the
  // per-address 429.
  const Answer full = publish(*web, upload, "198.51.100.7");
  EXPECT_EQ(full.status, 503);
  EXPECT_EQ(full.body, "refused: too many uploads waiting to be verified\n");
  EXPECT_EQ(full.retryAfter, "60");
  // Exactly the bound of jobs exists, because neither refusal made a job.
  EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), server::kMaxOpenJobs);
}

TEST_F(PublishedMaps, WonRunsAtHardBecomeTheMapsRecords) {
  auto web = host("host");
  const int64_t id = publishFixture(*web);
  ASSERT_GT(id, 0);
  const editor::PublishUpload& up = test_support::publishedUpload();
  const std::string digest = digestOf(up.map);
  gameplay::Replay won;
  std::string error;
  ASSERT_TRUE(gameplay::decodeReplay(up.proof, won, error)) << error;

  // The name is sent percent-encoded, and the host decodes it to "Ann Lee", as its log line and
  // the records show.
  const Answer queued = sendRun(*web, digest, "Ann%20Lee", up.proof);
  ASSERT_EQ(queued.status, 202) << queued.body;
  EXPECT_EQ(queued.location, "/verify.php?job=" + jobOf(queued));
  EXPECT_EQ(verdict(*web, jobOf(queued)), "200 listed\n") << web->output();
  EXPECT_TRUE(web->waitForOutput("playing run Ann Lee on map " + std::to_string(id))) << web->output();

  struct Dropped {
    const char* what;
    std::vector<uint8_t> run;
    std::string reason;
  };
  const Dropped drops[] = {
      {"a loss", test_support::losingProof(), "dropped: the run is not won (lost)\n"},
      {"other bytes", test_support::proofOnOtherBytes(), "dropped: the run was played on other map bytes\n"},
  };
  for (const Dropped& d : drops) {
    const Answer a = sendRun(*web, digest, "Bob", d.run);
    ASSERT_EQ(a.status, 202) << d.what << ": " << a.body;
    EXPECT_EQ(verdict(*web, jobOf(a)), "200 " + d.reason) << d.what;
  }

  server::ScoreStore look;
  ASSERT_TRUE(look.open(store_, error, 1)) << error;
  const std::optional<server::MapInfo> map = look.publishedMap(id);
  ASSERT_TRUE(map);
  // Only the listed run counts as a play; the two dropped runs do not.
  EXPECT_EQ(map->plays, 1);
  EXPECT_EQ(map->bestScore, std::optional<int64_t>(int64_t(won.result.score) - won.start.score));
  std::vector<server::LevelRecord> records;
  ASSERT_TRUE(look.mapRecords(id, records));
  // Three records for the one run: records[1] holds the clicks, records[2] holds the time, and
  // records[0] carries the id of the stored replay.
  ASSERT_EQ(records.size(), 3u);
  for (const server::LevelRecord& r : records) EXPECT_EQ(r.name, "Ann Lee") << r.kind;
  EXPECT_EQ(records[1].value, int64_t(won.clicks.size()));
  EXPECT_EQ(records[2].value, int64_t(gameplay::runTimeMs(won)));
  // The replay stored for the record is the same bytes that were sent.
  EXPECT_EQ(look.mapRun(records[0].replayId), std::optional<std::vector<uint8_t>>(up.proof));
  EXPECT_EQ(count("SELECT COUNT(*) FROM job_parts"), 0);

  // Refused at once.
  EXPECT_EQ(sendRun(*web, std::string(40, 'a'), "Ann", up.proof).body, "no such map\n");
  EXPECT_EQ(sendRun(*web, std::string(40, 'a'), "Ann", up.proof).status, 404);
  // "%21" decodes to "!", a character the host refuses in a name.
  const Answer badName = sendRun(*web, digest, "Ann%21", up.proof);
  EXPECT_EQ(badName.status, 400);
  EXPECT_EQ(badName.body, "refused: bad name\n");
  // A name given twice is refused rather than one of the two being picked.
  EXPECT_EQ(post(*web, std::string(protocol::kMapRunUploadPath) + "?map=" + digest + "&name=A&name=B", textOf(up.proof))
                .body,
            "refused: bad name\n");
  std::string upper = digest;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  // The same digest in upper case is refused as a bad map, as is a digest one character short.
  EXPECT_EQ(sendRun(*web, upper, "Ann", up.proof).body, "refused: bad map\n");
  EXPECT_EQ(sendRun(*web, digest.substr(1), "Ann", up.proof).body, "refused: bad map\n");
  // On this route the bound is kMaxProofBytes, which is smaller than the publish bound tested
  // earlier.
  const std::string announced = announcedOnly(
      web->port(), std::string(protocol::kMapRunUploadPath) + "?map=" + digest + "&name=Ann", editor::kMaxProofBytes + 1);
  EXPECT_EQ(announced.rfind("HTTP/1.1 413", 0), 0u) << announced;
  const std::string chunked =
      chunkedFlood(web->port(), std::string(protocol::kMapRunUploadPath) + "?map=" + digest + "&name=Ann",
                   editor::kMaxProofBytes * 2);
  EXPECT_EQ(chunked.rfind("HTTP/1.1 413", 0), 0u) << chunked;
  // Four jobs: the map's publish, the listed run and the two dropped runs. Every refusal made at
  // once added none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), 4);
}

// The game's side of the same: online::Client::sendMapRun posts the run and asks for its
// verdict as for a sent score's, and says what became of it for the player. A run that
// finds no host is not kept in the unsent folder (the results panel sends it again).
TEST_F(PublishedMaps, TheGamesClientSendsRunsAndHearsTheirVerdicts) {
  auto web = host("host");
  const int64_t id = publishFixture(*web);
  ASSERT_GT(id, 0);
  const editor::PublishUpload& up = test_support::publishedUpload();
  const std::string digest = digestOf(up.map);
  common::Log log;
  log.openLog(dir_.path() / "client-log.txt", "test");
  // Client settings for one host. The unsent folder lies inside the test directory, so the end of
  // the test can check that it stayed empty.
  auto settingsFor = [&](const std::string& url) {
    online::ClientSettings s;
    s.webHost = url;
    s.queueFolder = dir_.path() / "unsent";
    s.verifyInterval = std::chrono::milliseconds(100);
    s.verifyPatience = scaled(std::chrono::seconds(90));
    return s;
  };
  using K = online::ClientEventKind;
  // Collects events across many polls until the expected number of verdicts and MapRunSent events
  // has arrived, or the scaled deadline passes. It then requires those exact counts, so extra
  // events also fail.
  auto pollFor = [&](online::Client& client, size_t verdicts, size_t sent) {
    std::vector<online::ClientEvent> all;
    const auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(120));
    auto countOf = [&](K kind) { return size_t(std::count_if(all.begin(), all.end(), [&](const auto& e) { return e.kind == kind; })); };
    while (std::chrono::steady_clock::now() < deadline && (countOf(K::Verdict) < verdicts || countOf(K::MapRunSent) < sent)) {
      for (online::ClientEvent& e : client.poll(log)) all.push_back(std::move(e));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(countOf(K::Verdict), verdicts);
    EXPECT_EQ(countOf(K::MapRunSent), sent);
    return all;
  };
  // Returns the first event of that kind for that name. When there is none it records a failure
  // and returns a default event, so the checks that follow fail without crashing.
  auto find = [](const std::vector<online::ClientEvent>& all, K kind, const std::string& name) {
    for (const online::ClientEvent& e : all)
      if (e.kind == kind && e.name == name) return e;
    ADD_FAILURE() << "no event for " << name;
    return online::ClientEvent{};
  };

  {
    online::Client client(settingsFor(web->url()));
    client.sendMapRun("Ann Lee", digest, up.proof);
    client.sendMapRun("Bob", digest, test_support::losingProof());
    client.sendMapRun("Cy", std::string(40, 'a'), up.proof);  // no map of the host's
    client.sendMapRun("Di!", digest, up.proof);               // a name the host refuses
    // Four sends but only two verdicts: Cy and Di! are refused at once and never reach a worker.
    const auto events = pollFor(client, 2, 4);
    struct Case {
      const char* name;
      online::SendResult send;
      bool verifying;
      std::string reason;
    };
    const Case sent[] = {
        {"Ann Lee", online::SendResult::Sent, true, ""},
        {"Bob", online::SendResult::Sent, true, ""},
        {"Cy", online::SendResult::Refused, false, "the host does not list this map"},
        {"Di!", online::SendResult::Refused, false, "the host refused the name or the map"},
    };
    for (const Case& c : sent) {
      const online::ClientEvent e = find(events, K::MapRunSent, c.name);
      EXPECT_TRUE(e.mapRun) << c.name;
      EXPECT_EQ(e.send, c.send) << c.name;
      EXPECT_EQ(e.verifying, c.verifying) << c.name;
      EXPECT_EQ(e.reason, c.reason) << c.name;
    }
    const online::ClientEvent listed = find(events, K::Verdict, "Ann Lee");
    EXPECT_TRUE(listed.mapRun);
    EXPECT_EQ(listed.digest, digest);
    EXPECT_EQ(listed.verdict, online::Verdict::Listed);
    const online::ClientEvent dropped = find(events, K::Verdict, "Bob");
    EXPECT_TRUE(dropped.mapRun);
    EXPECT_EQ(dropped.verdict, online::Verdict::Dropped);
    EXPECT_EQ(dropped.reason, "the run is not won (lost)");
    // Once the verdicts have come in, the client has nothing left to send or verify.
    EXPECT_TRUE(client.idle());
    // A map run's verdict asks for no top ten.
    for (const online::ClientEvent& e : events) EXPECT_NE(e.kind, K::TopTen);
  }
  // The map's page lists the listed run's name.
  const std::string page = get(*web, "/maps/" + std::to_string(id));
  EXPECT_NE(page.find("Ann Lee"), std::string::npos) << page;
  server::ScoreStore look;
  std::string error;
  ASSERT_TRUE(look.open(store_, error, 1)) << error;
  const std::optional<server::MapInfo> map = look.publishedMap(id);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->plays, 1);

  // No host: said so, and nothing kept.
  std::string closed;
  {
    // The probe lives only inside this block, so afterwards its url is used as an address where no
    // host is expected to answer.
    ServerProcess probe(dir_.path() / "probe");
    ASSERT_TRUE(probe.running());
    closed = probe.url();
  }
  online::Client offline(settingsFor(closed));
  offline.sendMapRun("Eve", digest, up.proof);
  // No verdict is expected, only the one MapRunSent event that reports no connection.
  const auto none = pollFor(offline, 0, 1);
  const online::ClientEvent lost = find(none, K::MapRunSent, "Eve");
  EXPECT_EQ(lost.send, online::SendResult::NoConnection);
  EXPECT_FALSE(lost.verifying);
  EXPECT_TRUE(offline.idle());
  EXPECT_TRUE(offline.stop());
  // The unsent folder may be missing or empty, but it must not hold the lost run.
  EXPECT_FALSE(fs::exists(dir_.path() / "unsent") && !fs::is_empty(dir_.path() / "unsent"));
  log.closeLog();
  const std::string written = readText(dir_.path() / "client-log.txt");
  // The client's log names the run, its map digest and the verdict.
  EXPECT_NE(written.find("Verification of Ann Lee's run on map " + digest + ": listed"), std::string::npos) << written;
}

// ---- hosts and workers sharing one store --------------------------------------------

TEST_F(PublishedMaps, TwoHostsOnOneStoreShareAPublishedMap) {
  auto a = host("a");
  // b has no workers, so any job queued through b can only be played by a's worker on the shared
  // store.
  auto b = host("b", {"--verify-workers", "0"});
  const int64_t id = publishFixture(*a);
  ASSERT_GT(id, 0);
  const editor::PublishUpload& up = test_support::publishedUpload();
  // b answers from the shared store with a's entry, without queuing a job.
  const Answer again = publish(*b, envelope(up.map, up.proof));
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, "published " + std::to_string(id) + "\n");
  // A run sent to b is played by a's worker.
  const Answer run = sendRun(*b, digestOf(up.map), "Ann", up.proof);
  ASSERT_EQ(run.status, 202) << run.body;
  EXPECT_EQ(verdict(*b, jobOf(run)), "200 listed\n") << a->output();
}

// The same bytes uploaded twice before either is proven: two jobs, one entry, both
// answered with it.
TEST_F(PublishedMaps, TwoJobsOfOneMapMakeOneEntry) {
  // With no workers in the host, both uploads stay open until the separate worker below starts.
  auto web = host("host", {"--verify-workers", "0"});
  const editor::PublishUpload& up = test_support::publishedUpload();
  const Answer a = publish(*web, envelope(up.map, up.proof));
  const Answer b = publish(*web, envelope(up.map, up.proof));
  ASSERT_EQ(a.status, 202) << a.body;
  ASSERT_EQ(b.status, 202) << b.body;
  auto w = worker("worker");
  const std::string first = verdict(*web, jobOf(a)), second = verdict(*web, jobOf(b));
  EXPECT_EQ(first.rfind("200 published ", 0), 0u) << first << w->output();
  // Both jobs are answered with the same text, and so with the same map id.
  EXPECT_EQ(first, second);
  EXPECT_EQ(count("SELECT COUNT(*) FROM maps"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM job_parts"), 0);
}

// A worker killed in the middle of a map job: another worker takes it once the lease
// runs out and publishes the map, once. Even the longest proof the host takes is played
// in well under a second, too soon to kill its worker for sure; so the test holds the
// maps table (PostgreSQL's EXCLUSIVE lock lets the claim and every read through, not the
// verdict's insert) and kills the worker while its verdict waits, not yet stored.
class PostgresOnlyPublishedMaps : public PublishedMaps {};

TEST_F(PostgresOnlyPublishedMaps, AMapJobOfAKilledWorkerIsProvenByAnotherOnce) {
  // The test needs PostgreSQL, because it locks a table through libpq.
  ASSERT_TRUE(testingPostgres());
  // Jobs are leased for 2, so a job claimed by a worker that is then killed becomes free again for
  // another worker.
  auto web = host("host", {"--verify-workers", "0", "--lease", "2"});
  // The fixture's longest run: more than a minute of play.
  const std::vector<uint8_t> slow =
      test_support::mapFileFromText(test_support::publishedMapText(9, 4000), test_support::publishedMeta());
  const Answer queued = publish(*web, envelope(slow, test_support::recordProof(slow)));
  ASSERT_EQ(queued.status, 202) << queued.body;
  const std::string job = jobOf(queued);

  // The store string doubles as the libpq connection string for the holding connection.
  PGconn* holder = PQconnectdb(store_.c_str());
  ASSERT_EQ(PQstatus(holder), CONNECTION_OK) << PQerrorMessage(holder);
  // True only when the command completed without returning rows, which is the result BEGIN, LOCK
  // and ROLLBACK give.
  const auto exec = [holder](const char* sql) {
    PGresult* res = PQexec(holder, sql);
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    PQclear(res);
    return ok;
  };
  // The lock lasts until this transaction ends. Until then the worker can claim the job and play
  // it, but its insert into maps waits.
  ASSERT_TRUE(exec("BEGIN") && exec("LOCK TABLE maps IN EXCLUSIVE MODE")) << PQerrorMessage(holder);
  auto first = worker("first", {"--lease", "2"});
  // Once attempt 1 has started, the verdict cannot be stored while the lock is held, so killing
  // the worker now leaves the job undecided.
  ASSERT_TRUE(first->waitForOutput("playing map job " + job + ", attempt 1\n")) << first->output();
  first->killNow();
  // The lock is released only after the worker is gone, so its blocked insert never completes.
  EXPECT_TRUE(exec("ROLLBACK"));
  PQfinish(holder);
  EXPECT_EQ(first->output().find("published map"), std::string::npos) << first->output();
  // The job is still pending: nothing was stored for it.
  EXPECT_EQ(get(*web, "/verify.php?job=" + job), "200 pending\n");

  auto second = worker("second", {"--lease", "2"});
  // A longer wait than usual, to cover the lease running out, then the claim and the slow proof.
  ASSERT_TRUE(second->waitForOutput("published map ", 90000)) << second->output();
  // The second worker's claim counts as attempt 2 of the same job.
  EXPECT_NE(second->output().find("playing map job " + job + ", attempt 2\n"), std::string::npos) << second->output();
  EXPECT_EQ(verdict(*web, job).rfind("200 published ", 0), 0u);
  // One map entry: the killed attempt left nothing behind, and nothing was left over in job_parts.
  EXPECT_EQ(count("SELECT COUNT(*) FROM maps"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM job_parts"), 0);
}

}  // namespace

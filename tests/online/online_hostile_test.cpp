// Hostile web hosts: the game stays responsive, the table is left as it was
// and nothing oversized or partial is taken.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/log.h"
#include "online/highscore.h"
#include "online/update.h"
#include "online_test_support.h"
#include "platform/http.h"
#include "time_factor.h"

namespace {

using namespace online_test;
using Clock = std::chrono::steady_clock;

class HostileServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ignoring SIGPIPE matters because the drip handler writes to a socket the client may already
    // have closed, and the default action for that signal would end the whole test process.
    signal(SIGPIPE, SIG_IGN);
    // This handler never finishes on its own. It sends a four-byte record every 200 ms until
    // TearDown sets stopping_ or a write fails, and returning false ends the response. Only the
    // client's own request time-out can end this download.
    http_.Get("/drip/highscore.php", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
        while (!stopping_) {
          if (!sink.write("A|1#", 4)) return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
      });
    });
    http_.Get("/big/highscore.php", [](const httplib::Request&, httplib::Response& res) {
      // The body grows in eight-byte records until its size is above kTopTenReplyCapacity, so it
      // is always at least one byte over the bound.
      std::string body;
      while (body.size() <= online::kTopTenReplyCapacity) body += "Big|999#";
      res.set_content(body, "text/plain");
    });
    http_.Get("/fits/highscore.php", [](const httplib::Request&, httplib::Response& res) {
      // The body is one valid record padded with spaces to exactly kTopTenReplyCapacity bytes, and
      // the second test expects a reply of this size to be taken.
      std::string body = "Fits|5#";
      body += std::string(online::kTopTenReplyCapacity - body.size(), ' ');
      res.set_content(body, "text/plain");
    });
    http_.Get("/loop/highscore.php", [](const httplib::Request&, httplib::Response& res) {
      // The route redirects to itself, so a client that keeps following redirects never reaches a
      // body.
      res.set_redirect("/loop/highscore.php");
    });
    http_.Get("/ftp/highscore.php", [this](const httplib::Request&, httplib::Response& res) {
      // This redirect points to a non-HTTP scheme on this same port, and the next route points to
      // a local file URL. The table must stay unchanged after both.
      res.set_redirect("ftp://127.0.0.1:" + std::to_string(port_) + "/highscore.php");
    });
    http_.Get("/file/highscore.php", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/hostname");
    });
    http_.Get("/error/highscore.php", [](const httplib::Request&, httplib::Response& res) {
      // A status of 500 comes with a well-formed list, so the table stays as it was only if the
      // status alone makes the reply be refused.
      res.status = 500;
      res.set_content("Evil|999#Evil|998#", "text/plain");
    });
    http_.Get("/moved/highscore.php", [](const httplib::Request&, httplib::Response& res) {
      // A plain relative redirect to /good, which serves a one-record list. The capacity test
      // expects it to be followed.
      res.set_redirect("/good");
    });
    http_.Get("/good", [](const httplib::Request&, httplib::Response& res) { res.set_content("Good|5#", "text/plain"); });
    http_.Get("/file-of-size/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
      // The path's digits give the body length, so the same route can serve exactly
      // kDownloadBufferSize bytes, one byte more, or nothing.
      res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "application/octet-stream");
    });
    http_.Get("/update.php", [this](const httplib::Request&, httplib::Response& res) {
      // The patch URL in this version reply is one byte over the download buffer.
      // DownloadBufferIsEnforced expects the update check to end in DownloadFailed.
      res.set_content("1 0 3 " + url() + "/file-of-size/" + std::to_string(online::kDownloadBufferSize + 1), "text/plain");
    });
    // Binding before listening fixes port_ before the server thread starts, so url() is valid as
    // soon as SetUp returns. listen_after_bind blocks, which is why it runs on its own thread.
    port_ = http_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { http_.listen_after_bind(); });
    log_.openLog(dir_.path() / "log.txt", "test");
  }
  void TearDown() override {
    // This must be set before http_.stop() so the drip loop exits. Otherwise its handler could
    // keep the server from stopping and the join would hang.
    stopping_ = true;
    http_.stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  TempDir dir_;
  common::Log log_;
  httplib::Server http_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  int port_ = 0;
};

TEST_F(HostileServer, TopTenIsLeftAsItWasAndTheGameGoesOn) {
  const char* hosts[] = {"drip", "big", "loop", "ftp", "file", "error"};
  for (const char* host : hosts) {
    online::HighscoreTable t;
    // This sentinel entry, Keep with score 77, must still be there after each hostile host.
    std::string("Keep").copy(t.entries[0].name, 31);
    t.entries[0].score = 77;
    auto start = Clock::now();
    online::downloadTopTen(t, url() + "/" + host, log_);
    auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The request's own time limit ends a drip: a generous bound above it, times the factor.
    EXPECT_LT(seconds, (platform::kHttpRequestTimeoutMs / 1000.0 + 2.0) * testTimeFactor()) << host;
    EXPECT_STREQ(t.entries[0].name, "Keep") << host;
    EXPECT_EQ(t.entries[0].score, 77) << host;
  }
  log_.closeLog();
  std::string text = readText(dir_.path() / "log.txt");
  // Only the oversized reply and the 500 status are checked through their warnings. The other
  // hosts are checked only through the unchanged sentinel and the time bound.
  EXPECT_NE(text.find("WARNING : Request refused: reply larger than 4984 bytes"), std::string::npos) << text;
  EXPECT_NE(text.find("WARNING : Request refused: HTTP status 500"), std::string::npos) << text;
}

TEST_F(HostileServer, RepliesUpToTheCapacityAndPlainRedirectsAreTaken) {
  online::HighscoreTable t;
  online::downloadTopTen(t, url() + "/fits", log_);
  EXPECT_STREQ(t.entries[0].name, "Fits");
  online::downloadTopTen(t, url() + "/moved", log_);
  EXPECT_STREQ(t.entries[0].name, "Good");
}

TEST_F(HostileServer, DownloadBufferIsEnforced) {
  auto fits = online::downloadToMemory(url() + "/file-of-size/" + std::to_string(online::kDownloadBufferSize), log_);
  ASSERT_TRUE(fits.has_value());
  EXPECT_EQ(fits->size(), online::kDownloadBufferSize);
  // A body one byte over the bound gives no value at all, not a buffer cut to the bound.
  EXPECT_FALSE(online::downloadToMemory(url() + "/file-of-size/" + std::to_string(online::kDownloadBufferSize + 1), log_));
  auto empty = online::downloadToMemory(url() + "/file-of-size/0", log_);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());

  // An oversized patch is never written.
  online::UpdateSettings settings;
  settings.webHost = url();
  settings.gameDir = dir_.path();
  EXPECT_EQ(online::checkForUpdate(settings, log_), online::UpdateOutcome::DownloadFailed);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "patch.dat"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "patcher.exe"));
}

}  // namespace

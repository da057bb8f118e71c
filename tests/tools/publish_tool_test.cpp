// korvana-level publish without a host that publishes: its usage, the refusals it makes
// itself before anything is sent, and the exit status when no host answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "published_maps.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace {

// A real listening socket on loopback that nobody accepts on: whatever connects to it
// waits in its queue, so a test can tell that nothing was sent.
class SilentListener {
 public:
  SilentListener() {
    // SOCK_NONBLOCK lets reached() return at once when nothing is queued instead of blocking the
    // test.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Zeroed, the port is 0, so bind takes a free one, which getsockname then reads back into a.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      ADD_FAILURE() << "no loopback socket: " << std::strerror(errno);
    port_ = ntohs(a.sin_port);
  }
  ~SilentListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // True when a connection came (it is closed at once).
  bool reached() {
    // The kernel completes a client's connection without accept, so a sender gets through and
    // waits queued; each call takes at most one queued connection.
    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return false;
    ::close(c);
    return true;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port nothing listens on (taken, then given back).
std::string deadHostUrl() {
  // The listener closes at the end of the inner block, so connections to its port are then refused
  // rather than queued.
  int port = 0;
  {
    SilentListener l;
    // The port is the text after the url's last colon.
    port = std::stoi(l.url().substr(l.url().rfind(':') + 1));
  }
  return "http://127.0.0.1:" + std::to_string(port);
}

TEST(LevelToolPublish, UsageErrors) {
  TempDir dir;
  // m.lvx is never written: every case here is an argument error reported before the map is read.
  const std::string map = (dir / "m.lvx").string();
  const struct {
    std::vector<std::string> args;
    const char* says;
  } kCases[] = {
      {{}, "usage: korvana-level publish"},
      {{map}, "give the run that wins the map"},
      {{map, "--host", "http://127.0.0.1:1"}, "give the run that wins the map"},
      {{map, "--replay", "a.kvr", "--clicks", "a.clicks"}, "give one run"},
      {{map, "--clicks"}, "--clicks needs a value"},
      {{map, "--clicks", "a", "--wait", "0"}, "--wait takes 1 to 3600 seconds"},
      {{map, "--clicks", "a", "--wait", "5x"}, "--wait takes"},
      {{map, "--clicks", "a", "--host", "ftp://127.0.0.1"}, "--host takes an http:// or https:// address"},
      {{map, "--clicks", "a", "--host", "a", "--host", "b"}, "--host given twice"},
      {{map, "other.lvx", "--clicks", "a"}, "more than one map"},
      {{map, "--clicks", "a", "--verbose"}, "unknown option --verbose"},
      {{"--clicks", "a"}, "no map given"},
  };
  // Each case must exit 2 with its own message and the full usage line on stderr, and print
  // nothing on stdout.
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ToolRun r = publish(dir, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: korvana-level publish MAP.lvx --host URL"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // --help alone is no error: status 0, with the usage on stdout.
  const ToolRun help = publish(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--replay FILE.kvr | --clicks FILE.clicks"), std::string::npos) << help.out;
}

// Everything the host would refuse is refused here, with the host's words, and nothing
// reaches the host.
TEST(LevelToolPublish, RefusesLocallyBeforeAnySend) {
  TempDir dir;
  SilentListener host;
  levelfiles::MapMeta untitled = test_support::publishedMeta();
  // A copy of the meta with an empty title, for the no-title refusal.
  untitled.title.clear();
  saveBytes(dir / "map.lvx", test_support::publishedMapFile());
  saveBytes(dir / "untitled.lvx", test_support::publishedMapFile(untitled));
  std::vector<uint8_t> damaged = test_support::publishedMapFile();
  // Half of the file's bytes make the damaged map.
  damaged.resize(damaged.size() / 2);
  saveBytes(dir / "damaged.lvx", damaged);
  writeText(dir / "win.clicks", test_support::winningClicksText());
  // A clicks file with only a comment is a run in which nobody clicks, which loses.
  writeText(dir / "none.clicks", "# nobody clicks\n");
  saveBytes(dir / "losing.kvr", test_support::losingProof());
  saveBytes(dir / "other.kvr", test_support::proofOnOtherBytes());
  // Recorded at difficulty 2, which the tool calls normal, so it is refused for not being at hard.
  saveBytes(dir / "normal.kvr", test_support::recordProof(test_support::publishedMapFile(), 2));
  // Winning clicks that were empty would lose like none.clicks, and the cases using win.clicks
  // would not test what they name.
  ASSERT_FALSE(test_support::winningClicksText().empty());

  const struct {
    const char* map;
    const char* option;
    const char* run;
    std::vector<std::string> says;
  } kCases[] = {
      {"untitled.lvx", "--clicks", "win.clicks", {"korvana-level: refused: no title\n"}},
      {"map.lvx", "--clicks", "none.clicks", {"korvana-level: refused: the proof loses: "}},
      {"map.lvx", "--replay", "losing.kvr", {"refused: the proof loses: "}},
      {"map.lvx", "--replay", "other.kvr", {"refused: the proof was recorded on other map bytes"}},
      {"map.lvx", "--replay", "normal.kvr", {"refused: the proof is at normal, not hard"}},
      {"damaged.lvx", "--clicks", "win.clicks", {"refused: damaged map file"}},
      {"map.lvx", "--replay", "missing.kvr", {"cannot read ", "missing.kvr"}},
      {"map.lvx", "--clicks", "missing.clicks", {"cannot read clicks file"}},
  };
  // Every case points --host at the silent listener, so an upload sent anyway would queue a
  // connection there.
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.map) + " " + c.option + " " + c.run);
    const ToolRun r =
        publish(dir, {(dir / c.map).string(), c.option, (dir / c.run).string(), "--host", host.url(), "--wait", "5"});
    EXPECT_EQ(r.status, 1);
    for (const std::string& s : c.says) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // reached() is asked after every case, so a send is blamed on the case that made it.
    EXPECT_FALSE(host.reached()) << "something was sent for a refused upload";
  }
}

// A sound upload with no host to take it: exit 3, whether none was given or none answers.
TEST(LevelToolPublish, NoHostIsNoDecision) {
  TempDir dir;
  saveBytes(dir / "map.lvx", test_support::publishedMapFile());
  writeText(dir / "win.clicks", test_support::winningClicksText());
  saveBytes(dir / "win.kvr", test_support::publishedUpload().proof);
  const std::string map = (dir / "map.lvx").string();

  // Without --host a sound upload ends in status 3, not 0: nothing was published.
  ToolRun r = publish(dir, {map, "--clicks", (dir / "win.clicks").string()});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("can be published, but no web host was given"), std::string::npos) << r.err;

  const std::string dead = deadHostUrl();
  for (const char* run : {"win.clicks", "win.kvr"}) {
    const std::string path = (dir / run).string();
    // .kvr files go with --replay, others with --clicks.
    r = publish(dir, {map, path.ends_with(".kvr") ? "--replay" : "--clicks", path, "--host", dead + "/"});
    EXPECT_EQ(r.status, 3) << run;
    // The url is given with a trailing '/', yet the message must show it without one, as dead.
    EXPECT_NE(r.err.find("korvana-level: no answer from " + dead + ": "), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace

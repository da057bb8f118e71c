// korvana-level publish against a real web host that publishes maps (korvana-server
// --verify on loopback): the designer's clicks played here, proven by the host's worker,
// listed; the same map sent again is the same entry.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "published_maps.h"
#include "temp_dir.h"
#include "tool_run.h"
#include "time_factor.h"
#include "web_host_process.h"

#ifdef KORVANA_SERVER_BIN

namespace {

TEST(LevelToolPublishHost, PublishedByTheHostOnceForTheSameMap) {
  TempDir dir;
  WebHostProcess host(KORVANA_SERVER_BIN, dir / "host", KORVANA_CAMPAIGN_ARCHIVE);
  ASSERT_TRUE(host.running()) << "korvana-server --verify did not start: " << host.output();
  saveBytes(dir / "map.lvx", test_support::publishedMapFile());
  writeText(dir / "win.clicks", test_support::winningClicksText());
  saveBytes(dir / "win.kvr", test_support::publishedUpload().proof);
  // The host's worker plays the run once more; a loaded machine may take its time.
  const std::string wait = std::to_string(std::min(3600, int(120 * testTimeFactor())));

  ToolRun r = publish(dir, {(dir / "map.lvx").string(), "--clicks", (dir / "win.clicks").string(), "--host",
                            host.url(), "--wait", wait});
  ASSERT_EQ(r.status, 0) << r.err << "\nhost:\n" << host.output();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.out, m, std::regex("published map ([1-9][0-9]*): (.*)/maps/([0-9]+)\n"))) << r.out;
  const std::string id = m[1];
  EXPECT_EQ(m[2], host.url());
  EXPECT_EQ(m[3], id);
  EXPECT_NE(r.err.find("the host proves the map (job "), std::string::npos) << r.err;
  EXPECT_TRUE(host.waitForOutput("published map " + id, std::chrono::seconds(10))) << host.output();

  // The same bytes again, with the built-in player's replay: the entry there is.
  r = publish(dir, {(dir / "map.lvx").string(), "--replay", (dir / "win.kvr").string(), "--host", host.url() + "/"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "published map " + id + ": " + host.url() + "/maps/" + id + "\n");

  // Withdrawn by the host's operator: the host refuses it, in its own words.
  ASSERT_EQ(std::system((shellQuoted(KORVANA_SERVER_BIN) + " maps hide " + id + " --db " + shellQuoted(host.store().string()) +
                         " >/dev/null")
                            .c_str()),
            0);
  r = publish(dir, {(dir / "map.lvx").string(), "--replay", (dir / "win.kvr").string(), "--host", host.url()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "korvana-level: refused: the host withdrew this map\n");
  EXPECT_EQ(r.out, "");
}

// Hosts that decide nothing: one that queues the map but has no worker to prove it (the
// wait runs out), one that does not publish maps at all.
TEST(LevelToolPublishHost, NoDecisionFromTheHost) {
  TempDir dir;
  saveBytes(dir / "map.lvx", test_support::publishedMapFile());
  saveBytes(dir / "win.kvr", test_support::publishedUpload().proof);
  const std::vector<std::string> args = {(dir / "map.lvx").string(), "--replay", (dir / "win.kvr").string()};
  {
    WebHostProcess idle(KORVANA_SERVER_BIN, dir / "idle", KORVANA_CAMPAIGN_ARCHIVE, {"--verify", "--verify-workers", "0"});
    ASSERT_TRUE(idle.running()) << idle.output();
    std::vector<std::string> a = args;
    a.insert(a.end(), {"--host", idle.url(), "--wait", "2"});
    const ToolRun r = publish(dir, a);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("no decision on job [0-9]+ within 2 s \\(last: pending\\); ask " +
                                                    idle.url() + "/verify.php\\?job=[0-9]+ later\n")))
        << r.err;
    EXPECT_EQ(r.out, "");
  }
  {
    WebHostProcess plain(KORVANA_SERVER_BIN, dir / "plain", KORVANA_CAMPAIGN_ARCHIVE, {});
    ASSERT_TRUE(plain.running()) << plain.output();
    std::vector<std::string> a = args;
    a.insert(a.end(), {"--host", plain.url()});
    const ToolRun r = publish(dir, a);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("korvana-level: the host took nothing (HTTP 4"), std::string::npos) << r.err;
  }
}

}  // namespace

#endif

// The published maps' public side on a real host: the list at /maps and /api/maps in its
// two orders and pages, a map's page, picture and file, hostile text escaped everywhere,
// a map the operator hides gone from every read at once, and two hosts of one store
// showing the same. Maps are put in the store as a worker publishes them (a map job
// claimed and finished), on a campaign level's real map with a title of its own.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/safe_file.h"
#include "common/sha1.h"
#include "http_checks.h"
#include "levelfiles/dpack.h"
#include "levelfiles/map_meta.h"
#include "online/client.h"
#include "online_test_support.h"
#include "score_store.h"

namespace {

using namespace online_test;
using namespace std::chrono_literals;

// Publishes maps and their runs into a store as the verify workers do.
class MapSeeder {
 public:
  explicit MapSeeder(const std::string& db) {
    std::string error;
    EXPECT_TRUE(store_.open(db, error)) << error;
    const auto level = levelfiles::readPackEntryToMemory(KORVANA_CAMPAIGN_ARCHIVE, "level1");
    EXPECT_TRUE(level) << KORVANA_CAMPAIGN_ARCHIVE;
    if (level) level_ = *level;
  }

  struct Published {
    int64_t id = 0;
    std::vector<uint8_t> file, proof;
  };

  // Level 1's map under this title (its own digest), with a proof of its own bytes.
  Published publish(const std::string& title, const std::string& author = "Designer", const std::string& hint = "") {
    Published p;
    p.file = levelfiles::withMapMeta(level_, {title, hint, author});
    p.proof = std::vector<uint8_t>(title.begin(), title.end());
    p.proof.insert(p.proof.end(), {'K', 'V', 'R'});
    const int64_t job = store_.enqueueMapJob("seeder", std::vector<uint8_t>{1});
    EXPECT_GT(job, 0);
    server::VerifyJob claimed = claim(job);
    server::JobVerdict v;
    v.ok = true;
    v.frames = 1;
    v.map = server::PublishedMapRow{common::sha1Hex(p.file.data(), p.file.size()), title, author, hint, p.file, p.proof};
    EXPECT_EQ(store_.finishJob(claimed, v, &p.id), server::ScoreStore::Finish::Done);
    EXPECT_GT(p.id, 0);
    return p;
  }

  // A won run on map by name; its replay's bytes.
  std::vector<uint8_t> run(int64_t map, const std::string& name, int64_t score, int64_t clicks, int64_t timeMs) {
    std::vector<uint8_t> replay(name.begin(), name.end());
    replay.push_back(uint8_t(score));
    const int64_t job = store_.enqueueRunJob(name, int32_t(score), map, "runner", replay);
    EXPECT_GT(job, 0);
    server::VerifyJob claimed = claim(job);
    server::JobVerdict v;
    v.ok = true;
    v.frames = 1;
    v.mapRun = server::RecordCandidate{0, score, clicks, timeMs, claimed.bundle};
    EXPECT_EQ(store_.finishJob(claimed, v), server::ScoreStore::Finish::Done);
    return replay;
  }

 private:
  server::VerifyJob claim(int64_t id) {
    bool ok = false;
    auto job = store_.claimJob("seeder", 10s, int64_t(1) << 40, ok);
    EXPECT_TRUE(ok && job && job->id == id);
    return job ? *job : server::VerifyJob{};
  }

  server::ScoreStore store_;
  std::vector<uint8_t> level_;
};

// A host on the store (no --verify: the maps' pages are everybody's).
std::unique_ptr<ServerProcess> hostOn(const fs::path& dir, const std::string& store, const std::string& tag) {
  fs::create_directories(dir / "files");
  return std::make_unique<ServerProcess>(
      dir, std::vector<std::string>{KORVANA_SERVER_BIN, "--port", "0", "--db", store, "--files", (dir / "files").string()},
      dir / (tag + ".out"), true);
}

int mapsCommand(const fs::path& dir, const std::string& store, const std::string& action, int64_t id) {
  const fs::path out = dir / "maps-command.out";
  const int status = runProgramWithin({KORVANA_SERVER_BIN, "maps", action, std::to_string(id), "--db", store}, out, 60000);
  EXPECT_EQ(status, 0) << readText(out);
  return status;
}

// The map ids of a list answer, in order: "id": of the JSON, data-id of the page.
std::vector<int64_t> idsIn(const std::string& body, bool json) {
  static const std::regex jsonId(R"re(\{"id":(\d+),)re"), pageId(R"re(<li class="map" data-id="(\d+)")re");
  std::vector<int64_t> ids;
  const std::regex& re = json ? jsonId : pageId;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), re); it != std::sregex_iterator(); ++it)
    ids.push_back(std::stoll((*it)[1]));
  return ids;
}

std::string bodyOf(httplib::Client& c, const std::string& target, int expectedStatus = 200) {
  const auto res = c.Get(target);
  EXPECT_TRUE(res) << target;
  if (!res) return "";
  EXPECT_EQ(res->status, expectedStatus) << target << ": " << res->body;
  return res->body;
}

int statusOf(httplib::Client& c, const std::string& target) {
  const auto res = c.Get(target);
  return res ? res->status : -1;
}

class PublishedMapPages : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = storeFor(dir_.path());
    ASSERT_FALSE(db_.empty());
    seeder_ = std::make_unique<MapSeeder>(db_);
    host_ = hostOn(dir_.path(), db_, "host");
    ASSERT_TRUE(host_->running());
    client_ = std::make_unique<httplib::Client>("127.0.0.1", host_->port());
  }
  TempDir dir_;
  std::string db_;
  std::unique_ptr<MapSeeder> seeder_;
  std::unique_ptr<ServerProcess> host_;
  std::unique_ptr<httplib::Client> client_;
};

// 25 maps: the newest first, or the most played first (ties newest first), 20 a page, the
// JSON and the pages alike; a page past the end is empty; every bad order or page is 400.
TEST_F(PublishedMapPages, TheListPagesByNewestAndByPlays) {
  std::vector<int64_t> ids;  // oldest first
  for (int i = 1; i <= 25; ++i) ids.push_back(seeder_->publish("Map " + std::to_string(i)).id);
  // Plays: the third map 3, the tenth 2, the twentieth 1.
  for (const auto& [index, plays] : {std::pair{2, 3}, std::pair{9, 2}, std::pair{19, 1}})
    for (int k = 0; k < plays; ++k) seeder_->run(ids[index], "P" + std::to_string(k), 10 + k, 5, 1000);

  std::vector<int64_t> newest(ids.rbegin(), ids.rend());
  std::vector<int64_t> byPlays = {ids[2], ids[9], ids[19]};
  for (int64_t id : newest)
    if (std::find(byPlays.begin(), byPlays.end(), id) == byPlays.end()) byPlays.push_back(id);
  const auto slice = [](const std::vector<int64_t>& v, size_t from, size_t n) {
    return std::vector<int64_t>(v.begin() + std::min(from, v.size()), v.begin() + std::min(from + n, v.size()));
  };
  struct Case {
    std::string query;
    std::vector<int64_t> expected;
    int page, pages;
  } cases[] = {
      {"", slice(newest, 0, 20), 1, 2},
      {"?order=newest&page=2", slice(newest, 20, 20), 2, 2},
      {"?page=3", {}, 3, 2},
      {"?order=plays", slice(byPlays, 0, 20), 1, 2},
      {"?page=2&order=plays", slice(byPlays, 20, 20), 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const std::string json = bodyOf(*client_, "/api/maps" + c.query);
    EXPECT_EQ(idsIn(json, true), c.expected);
    EXPECT_NE(json.find(",\"page\":" + std::to_string(c.page) + ",\"pages\":" + std::to_string(c.pages) +
                        ",\"per_page\":20,\"total\":25,"),
              std::string::npos)
        << json;
    const std::string page = bodyOf(*client_, "/maps" + c.query);
    EXPECT_EQ(idsIn(page, false), c.expected);
    // Each listed map has its picture and its page.
    for (int64_t id : c.expected) {
      const std::string href = "/maps/" + std::to_string(id);
      EXPECT_NE(page.find("<img src=\"" + href + ".svg\" alt=\"\" width=\"100\""), std::string::npos) << id;
      EXPECT_NE(json.find("\"file\":\"" + href + ".lvx\",\"page\":\"" + href + "\",\"picture\":\"" + href + ".svg\""),
                std::string::npos);
    }
    EXPECT_EQ(page.find("rel=\"next\"") != std::string::npos, c.page < c.pages);
    EXPECT_EQ(page.find("rel=\"prev\"") != std::string::npos, c.page > 1);
  }
  // The most played map's best score, and the others' none.
  const std::string plays = bodyOf(*client_, "/api/maps?order=plays");
  EXPECT_NE(plays.find("\"plays\":3,\"best_score\":12,"), std::string::npos) << plays;
  EXPECT_NE(plays.find("\"plays\":0,\"best_score\":null,"), std::string::npos) << plays;
  EXPECT_NE(bodyOf(*client_, "/maps?order=plays&page=2").find("href=\"/maps?order=plays\" rel=\"prev\""),
            std::string::npos);

  for (const char* bad : {"?order=best", "?order=", "?order", "?order=newest&order=plays", "?order=plays=1",
                          "?page=0", "?page=10001", "?page=01", "?page=abc", "?page=", "?page=1&page=1", "?page=-1",
                          "?page=99999999999999999999"}) {
    SCOPED_TRACE(bad);
    const auto res = client_->Get(std::string("/api/maps") + bad);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_TRUE(res->body == "refused: bad order\n" || res->body == "refused: bad page\n") << res->body;
    EXPECT_EQ(statusOf(*client_, std::string("/maps") + bad), 400);
  }
  EXPECT_EQ(idsIn(bodyOf(*client_, "/api/maps?page=10000"), true), std::vector<int64_t>{});
}

// A map's page shows its text, its picture, its records with their runs and its proof;
// its file is the published bytes; pages, pictures and files are validated by ETag.
TEST_F(PublishedMapPages, AMapsPageItsFileItsPictureAndItsRuns) {
  const auto map = seeder_->publish("Four Corners", "Ada", "Start low.\nThen turn.");
  const auto bob = seeder_->run(map.id, "Bob", 90, 12, 4000);
  const std::string id = std::to_string(map.id);

  const std::string page = bodyOf(*client_, "/maps/" + id);
  for (const std::string& part :
       {std::string("<title>Four Corners - Korvana</title>"), std::string("<h1>Four Corners</h1>"),
        std::string("by <span class=\"author\">Ada</span>"), std::string("Start low.<br>\nThen turn.</p>"),
        std::string("aria-label=\"The map Four Corners from above, the jail at the bottom\""),
        std::string("<a href=\"/watch/p" + id + "\" id=\"watch-proof\">Watch the proof</a>"),
        std::string("<a href=\"/maps/" + id + ".lvx\" id=\"download\" download>"), std::string("<a href=\"/maps\">Maps</a>"),
        std::string("<th scope=\"row\">Best score</th><td class=\"num\">90</td><td class=\"name\">Bob</td>")})
    EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
  std::smatch watch;
  ASSERT_TRUE(std::regex_search(page, watch, std::regex(R"re(href="/watch/(m\d+)")re"))) << page;

  // The runs the page links to: the proof and the record's run, on a host that does not verify.
  EXPECT_EQ(bodyOf(*client_, "/runs/p" + id), std::string(map.proof.begin(), map.proof.end()));
  EXPECT_EQ(bodyOf(*client_, "/runs/" + watch[1].str()), std::string(bob.begin(), bob.end()));
  EXPECT_EQ(statusOf(*client_, "/watch/p" + id), 200);
  EXPECT_EQ(statusOf(*client_, "/watch/" + watch[1].str()), 200);

  const auto file = client_->Get("/maps/" + id + ".lvx");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  EXPECT_TRUE(file->body == std::string(map.file.begin(), map.file.end()));
  const std::string digest = common::sha1Hex(file->body);
  EXPECT_EQ(file->get_header_value("ETag"), "\"" + digest + "\"");
  EXPECT_EQ(file->get_header_value("Content-Type"), "application/octet-stream");
  EXPECT_EQ(file->get_header_value("Content-Disposition"), "attachment; filename=\"map" + id + ".lvx\"");
  EXPECT_NE(bodyOf(*client_, "/api/maps").find("\"digest\":\"" + digest + "\",\"bytes\":" + std::to_string(map.file.size())),
            std::string::npos);

  const auto svg = client_->Get("/maps/" + id + ".svg");
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg->status, 200);
  EXPECT_EQ(svg->get_header_value("Content-Type"), "image/svg+xml");
  EXPECT_GT(std::count(svg->body.begin(), svg->body.end(), '<'), 600);

  // 304 while nothing changed; a new record is a new page.
  for (const std::string& target :
       std::vector<std::string>{"/maps/" + id, "/maps/" + id + ".lvx", "/maps/" + id + ".svg", "/maps"}) {
    SCOPED_TRACE(target);
    const auto first = client_->Get(target);
    ASSERT_TRUE(first);
    const std::string etag = first->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());
    EXPECT_EQ(first->get_header_value("Cache-Control"), "no-cache");
    const auto again = client_->Get(target, {{"If-None-Match", etag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
  }
  const std::string etag = client_->Get("/maps/" + id)->get_header_value("ETag");
  seeder_->run(map.id, "Cy", 95, 20, 9000);
  const auto changed = client_->Get("/maps/" + id, {{"If-None-Match", etag}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_NE(changed->body.find("<td class=\"name\">Cy</td>"), std::string::npos);

  // Ids: 1 to 18 digits, no leading zero, a published map's.
  for (const std::string& bad : std::vector<std::string>{"0", "0" + id, std::to_string(map.id + 1), "1234567890123456789",
                                                        "99999999999999999999"}) {
    SCOPED_TRACE(bad);
    for (const char* suffix : {"", ".lvx", ".svg"}) EXPECT_EQ(statusOf(*client_, "/maps/" + bad + suffix), 404);
    EXPECT_EQ(statusOf(*client_, "/runs/p" + bad), 404);
  }
}

// Markup in a map's title, author and hint is text on the list, the map's page (its
// <title>, heading and picture's label), the picture and the JSON: never a tag.
TEST_F(PublishedMapPages, HostileTextIsEscapedEverywhere) {
  const std::string title = "<script>x</script>&\"'";
  const auto map = seeder_->publish(title, "<b>Mal</b>", "<img src=x onerror=alert(1)>");
  const std::string id = std::to_string(map.id);
  const std::string escaped = "&lt;script&gt;x&lt;/script&gt;&amp;&quot;&#39;";
  struct Case {
    std::string target;
    std::vector<std::string> present;
  } cases[] = {
      {"/maps", {"<a href=\"/maps/" + id + "\">" + escaped + "</a>", "&lt;b&gt;Mal&lt;/b&gt;"}},
      {"/maps/" + id,
       {"<title>" + escaped + " - Korvana</title>", "<h1>" + escaped + "</h1>", "aria-label=\"The map " + escaped,
        "&lt;img src=x onerror=alert(1)&gt;"}},
      {"/maps/" + id + ".svg", {"aria-label=\"The map " + escaped}},
      {"/api/maps",
       {"\"title\":\"\\u003cscript\\u003ex\\u003c/script\\u003e\\u0026\\\"'\"", "\"author\":\"\\u003cb\\u003eMal",
        "\"hint\":\"\\u003cimg src=x onerror=alert(1)\\u003e\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string body = bodyOf(*client_, c.target);
    for (const std::string& part : c.present) EXPECT_NE(body.find(part), std::string::npos) << part << "\n" << body;
    for (const char* raw : {"<script>", "<b>", "<img src=x"}) EXPECT_EQ(body.find(raw), std::string::npos) << raw;
  }
}

// The operator's hide takes the map off the list, its page, picture, file, proof and runs
// at once (a cached page and a client's validator included); showing it brings it back.
TEST_F(PublishedMapPages, AHiddenMapIsGoneFromEveryReadAtOnce) {
  const auto kept = seeder_->publish("Kept");
  const auto map = seeder_->publish("Withdrawn");
  seeder_->run(map.id, "Bob", 50, 4, 2000);
  const std::string id = std::to_string(map.id);
  const std::string page = bodyOf(*client_, "/maps/" + id);
  std::smatch watch;
  ASSERT_TRUE(std::regex_search(page, watch, std::regex(R"re(href="/watch/(m\d+)")re")));
  const std::vector<std::string> reads = {"/maps/" + id, "/maps/" + id + ".svg", "/maps/" + id + ".lvx",
                                          "/runs/p" + id, "/watch/p" + id, "/runs/" + watch[1].str()};
  std::vector<std::string> etags;
  for (const std::string& target : reads) {
    const auto res = client_->Get(target);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << target;
    etags.push_back(res->get_header_value("ETag"));
  }
  EXPECT_EQ(idsIn(bodyOf(*client_, "/api/maps"), true), (std::vector<int64_t>{map.id, kept.id}));

  mapsCommand(dir_.path(), db_, "hide", map.id);
  for (size_t i = 0; i < reads.size(); ++i) {
    SCOPED_TRACE(reads[i]);
    EXPECT_EQ(statusOf(*client_, reads[i]), 404);
    if (!etags[i].empty()) {
      const auto revalidated = client_->Get(reads[i], {{"If-None-Match", etags[i]}});
      ASSERT_TRUE(revalidated);
      EXPECT_EQ(revalidated->status, 404);
    }
  }
  const std::string json = bodyOf(*client_, "/api/maps");
  EXPECT_EQ(idsIn(json, true), std::vector<int64_t>{kept.id});
  EXPECT_NE(json.find("\"total\":1,"), std::string::npos);
  EXPECT_EQ(idsIn(bodyOf(*client_, "/maps"), false), std::vector<int64_t>{kept.id});
  EXPECT_EQ(idsIn(bodyOf(*client_, "/maps?order=plays"), false), std::vector<int64_t>{kept.id});

  mapsCommand(dir_.path(), db_, "unhide", map.id);
  for (const std::string& target : reads) EXPECT_EQ(statusOf(*client_, target), 200) << target;
  EXPECT_EQ(idsIn(bodyOf(*client_, "/maps"), false), (std::vector<int64_t>{map.id, kept.id}));
}

// Two hosts of one store list the same maps, and a hide made through the store shows on
// both at once.
// The game's client on the host's list: the rows and whether each is in the levels
// folder; a download whose bytes are not the listed ones (another digest, a longer file)
// writes nothing, a good one is saved under its title and then shows as there.
TEST_F(PublishedMapPages, TheGameListsAndDownloadsAndRefusesDamagedDownloads) {
  const auto older = seeder_->publish("Two Cars", "Ann");
  const auto newer = seeder_->publish("Hostile <b>&", "Bob");
  const fs::path levels = dir_.path() / "player" / "levels";
  online::ClientSettings settings;
  settings.webHost = host_->url();
  settings.queueFolder = dir_.path() / "player" / "queue";
  settings.levelsFolder = levels;
  online::Client client(settings);
  common::Log log;
  const auto next = [&](online::ClientEventKind kind) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      for (online::ClientEvent& e : client.poll(log))
        if (e.kind == kind) return e;
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "no event in time";
    return online::ClientEvent{};
  };

  client.fetchMapList(online::MapOrder::Newest, 1);
  online::ClientEvent list = next(online::ClientEventKind::MapList);
  ASSERT_TRUE(list.loaded) << list.reason;
  ASSERT_EQ(list.maps.size(), 2u);
  EXPECT_EQ(list.maps[0].id, newer.id);
  EXPECT_EQ(list.maps[0].title, "Hostile <b>&");
  EXPECT_EQ(list.maps[1].digest, common::sha1Hex(older.file.data(), older.file.size()));
  EXPECT_EQ(list.maps[1].bytes, int64_t(older.file.size()));
  EXPECT_EQ(list.mapHere, (std::vector<bool>{false, false}));

  online::PublishedMap otherDigest = list.maps[1];
  otherDigest.digest = list.maps[0].digest;
  online::PublishedMap shorter = list.maps[1];
  shorter.bytes -= 1;
  for (const online::PublishedMap& bad : {otherDigest, shorter}) {
    client.fetchMapFile(bad);
    const online::ClientEvent e = next(online::ClientEventKind::MapFile);
    EXPECT_EQ(e.reason, "the download was damaged");
    EXPECT_TRUE(e.savedMap.empty());
    EXPECT_FALSE(fs::exists(levels) && !fs::is_empty(levels));
  }

  client.fetchMapFile(list.maps[1]);
  const online::ClientEvent saved = next(online::ClientEventKind::MapFile);
  ASSERT_FALSE(saved.savedMap.empty()) << saved.reason;
  EXPECT_EQ(saved.savedMap, levels / "TwoCars.lvx");
  EXPECT_EQ(common::readWholeFile(saved.savedMap, 1 << 20), older.file);

  client.fetchMapList(online::MapOrder::Newest, 1);
  list = next(online::ClientEventKind::MapList);
  EXPECT_EQ(list.mapHere, (std::vector<bool>{false, true}));
  // The same map again is the file there, not a second copy.
  client.fetchMapFile(list.maps[1]);
  const online::ClientEvent again = next(online::ClientEventKind::MapFile);
  EXPECT_TRUE(again.mapReused);
  EXPECT_EQ(again.savedMap, levels / "TwoCars.lvx");
}

TEST(PublishedMapPagesShared, TwoHostsListTheSameAndAHideShowsOnBoth) {
  TempDir dir;
  const std::string store = storeFor(dir.path());
  ASSERT_FALSE(store.empty());
  MapSeeder seeder(store);
  auto a = hostOn(dir.path(), store, "a");
  auto b = hostOn(dir.path(), store, "b");
  ASSERT_TRUE(a->running() && b->running());
  httplib::Client ca("127.0.0.1", a->port()), cb("127.0.0.1", b->port());
  std::vector<int64_t> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(seeder.publish("Shared " + std::to_string(i)).id);
  // Asked once before the hide, so that each host holds the pages built.
  for (const std::string& target :
       std::vector<std::string>{"/api/maps", "/maps", "/maps?order=plays", "/maps/" + std::to_string(ids[1])}) {
    SCOPED_TRACE(target);
    const std::string fromA = bodyOf(ca, target), fromB = bodyOf(cb, target);
    EXPECT_EQ(fromA, fromB);
  }
  EXPECT_EQ(idsIn(bodyOf(cb, "/api/maps"), true), (std::vector<int64_t>{ids[2], ids[1], ids[0]}));

  mapsCommand(dir.path(), store, "hide", ids[1]);
  for (httplib::Client* c : {&ca, &cb}) {
    EXPECT_EQ(idsIn(bodyOf(*c, "/api/maps"), true), (std::vector<int64_t>{ids[2], ids[0]}));
    EXPECT_EQ(idsIn(bodyOf(*c, "/maps"), false), (std::vector<int64_t>{ids[2], ids[0]}));
    EXPECT_EQ(statusOf(*c, "/maps/" + std::to_string(ids[1])), 404);
    EXPECT_EQ(statusOf(*c, "/maps/" + std::to_string(ids[1]) + ".lvx"), 404);
  }
  EXPECT_EQ(bodyOf(ca, "/maps"), bodyOf(cb, "/maps"));
}

// JSON text stays inert in a page: markup characters and control bytes as \u escapes,
// quotes and backslashes escaped, everything else (UTF-8 included) as it is.
TEST(MapPageChecks, JsonStrings) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "\"\""},
      {"plain 1", "\"plain 1\""},
      {"</script><!--&", "\"\\u003c/script\\u003e\\u003c!--\\u0026\""},
      {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
      {std::string("a\nb\0\x1f", 5), "\"a\\u000ab\\u0000\\u001f\""},
      {"\xc5\xbelut\xc3\xa1", "\"\xc5\xbelut\xc3\xa1\""},
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(server::jsonString(text), json) << text;
}

}  // namespace

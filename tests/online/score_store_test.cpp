// The score store itself, on SQLite and on PostgreSQL: what the web pages read (the top
// ten with its verified state, the scores still to be decided, records and replays), the
// fence on a job's verdict that keeps a game from being listed twice (and a map from being
// published twice), published maps with their runs and records, and the schema upgrade.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "online_test_support.h"
#include "score_store.h"
#include "sql_driver.h"

#include <filesystem>

namespace {

using namespace online_test;
using namespace std::chrono_literals;

server::JobVerdict verdictOf(bool ok, const std::string& reason, int64_t frames) {
  server::JobVerdict v;
  v.ok = ok;
  v.reason = reason;
  v.frames = frames;
  return v;
}

class SharedStoreApi : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = storeFor(dir_.path());
    ASSERT_FALSE(db_.empty());
    std::string error;
    ASSERT_TRUE(store_.open(db_, error)) << error;
  }
  std::optional<server::VerifyJob> claim(const std::string& worker, std::chrono::milliseconds lease) {
    bool ok = false;
    auto job = store_.claimJob(worker, lease, 1 << 22, ok);
    EXPECT_TRUE(ok);
    return job;
  }

  // A job of name from address holding bundle, claimed and decided.
  int64_t decide(const std::string& name, const std::string& address, const std::vector<uint8_t>& bundle, bool ok) {
    std::vector<server::DroppedScore> dropped;
    EXPECT_TRUE(store_.holdPending(name, 500, address, dropped));
    const int64_t id = store_.enqueueJob(name, 500, address, bundle, dropped);
    EXPECT_GT(id, 0);
    auto job = claim("w", 10s);
    EXPECT_TRUE(job && job->id == id);
    if (job) {
      EXPECT_EQ(store_.finishJob(*job, verdictOf(ok, ok ? "" : "no", 10)),
                server::ScoreStore::Finish::Done);
    }
    return id;
  }

  // A claimed job of id, waited for (another test's lease may be running out).
  server::VerifyJob claimed(int64_t id) {
    auto job = claim("w", 10s);
    EXPECT_TRUE(job && job->id == id);
    return job ? *job : server::VerifyJob{};
  }

  // A map job for map (a distinct digest per name), claimed and proved: the map's id.
  int64_t publish(const std::string& name, const std::string& address = "a") {
    const int64_t job = store_.enqueueMapJob(address, std::vector<uint8_t>{1, 2, 3});
    EXPECT_GT(job, 0);
    int64_t id = 0;
    EXPECT_EQ(store_.finishJob(claimed(job), mapVerdict(name), &id), server::ScoreStore::Finish::Done);
    return id;
  }
  // A digest of its own per name: the name's bytes in hex, then zeros.
  static std::string digestOf(const std::string& name) {
    std::string d;
    for (unsigned char c : name) d += std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    return d + std::string(40 - d.size(), '0');
  }
  server::JobVerdict mapVerdict(const std::string& name) {
    mapBytes_ = std::vector<uint8_t>(name.begin(), name.end());
    server::JobVerdict v = verdictOf(true, "", 50);
    v.map = server::PublishedMapRow{digestOf(name), "Title " + name, "Author", "a hint", mapBytes_, proof_};
    return v;
  }
  // A run on map by name, decided; the job's id.
  int64_t run(int64_t map, const std::string& name, bool won, int64_t score, int64_t clicks, int64_t timeMs) {
    const std::vector<uint8_t> replay = {uint8_t(score), uint8_t(clicks)};
    const int64_t job = store_.enqueueRunJob(name, int32_t(score), map, "r" + name, replay);
    EXPECT_GT(job, 0);
    server::VerifyJob j = claimed(job);
    EXPECT_EQ(j.kind, server::JobKind::Run);
    EXPECT_EQ(j.mapId, map);
    EXPECT_EQ(j.bundle, replay);
    server::JobVerdict v = verdictOf(won, won ? "" : "the run loses", 10);
    if (won) v.mapRun = server::RecordCandidate{0, score, clicks, timeMs, j.bundle};
    EXPECT_EQ(store_.finishJob(j, v), server::ScoreStore::Finish::Done);
    return job;
  }
  int64_t count(const std::string& table) {
    server::ScoreStore look;
    std::string error;
    EXPECT_TRUE(look.openAsIs(db_, error)) << error;
    server::SqlRows rows;
    auto s = look.pool().session(error);
    EXPECT_TRUE(s && s->run("SELECT COUNT(*) FROM " + table, {}, &rows) && !rows.empty());
    return rows.empty() ? -1 : rows[0].integer(0);
  }

  TempDir dir_;
  std::string db_;
  server::ScoreStore store_;
  std::vector<uint8_t> mapBytes_, proof_ = {7, 7, 7};
};

// A store of schema 3 (made by the steps of its time, holding a waiting score and a queued
// game) is upgraded in place: what it held stays a game, and maps can be published; a store
// of a schema newer than this program's is refused and left as it is.
TEST(SharedStoreApiSchema, AVersion3StoreIsUpgradedAndANewerOneRefused) {
  TempDir dir;
  const std::string db = storeFor(dir.path());
  ASSERT_FALSE(db.empty());
  const auto dialect = testingPostgres() ? server::SqlDialect::Postgres : server::SqlDialect::Sqlite;
  std::string v3 = "CREATE TABLE schema_version(version INTEGER NOT NULL); INSERT INTO schema_version VALUES(3);";
  for (int v = 1; v <= 3; ++v) v3 += server::dialectSql(server::ScoreStore::schemaStep(v), dialect) + ";";
  v3 += "INSERT INTO pending(name, score, address, since) VALUES('Bob', 400, 'b', 0);"
        "INSERT INTO jobs(name, score, address, state, created, bytes) VALUES('Ann', 500, 'a', 'queued', 0, 1);"
        "INSERT INTO job_parts VALUES(1, 0, " + std::string(testingPostgres() ? "'\\x09'" : "X'09'") + ")";
  ASSERT_TRUE(storeStatement(db, v3));
  {
    server::ScoreStore store;
    std::string error;
    ASSERT_TRUE(store.open(db, error)) << error;
    EXPECT_EQ(store.version(), 4);
    std::vector<server::PendingScore> pending;
    ASSERT_TRUE(store.pendingScores(pending));
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].name, "Ann");
    bool ok = false;
    auto job = store.claimJob("w", 10s, 1 << 22, ok);
    ASSERT_TRUE(ok && job);
    EXPECT_EQ(job->kind, server::JobKind::Game);
    EXPECT_EQ(job->bundle, std::vector<uint8_t>{9});
    EXPECT_GT(store.enqueueMapJob("c", std::vector<uint8_t>{1}), 0);
    int64_t total = -1;
    std::vector<server::MapInfo> maps;
    EXPECT_TRUE(store.mapList(server::MapOrder::Newest, 0, 20, maps, total));
    EXPECT_EQ(total, 0);
  }
  ASSERT_TRUE(storeStatement(db, "UPDATE schema_version SET version = 5"));
  server::ScoreStore newer;
  std::string error;
  EXPECT_FALSE(newer.open(db, error));
  EXPECT_NE(error.find("schema version 5, newer than"), std::string::npos) << error;
}

// A map is proved once: a worker whose lease ran out cannot publish it after another took
// the job, and two jobs of the same bytes (a designer pressing Publish twice) give one map,
// which both name. A map the operator hid is not published again. None of these jobs, nor
// a run's, shows as a waiting score.
TEST_F(SharedStoreApi, AMapIsPublishedOncePerDigestByTheAttemptThatHoldsIt) {
  const int64_t job = store_.enqueueMapJob("a", std::vector<uint8_t>{1, 2});
  ASSERT_GT(job, 0);
  auto first = claim("slow", 1ms);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, server::JobKind::Map);
  EXPECT_EQ(first->name, "");
  std::optional<server::VerifyJob> second;
  for (int i = 0; i < 500 && !second; ++i) {
    std::this_thread::sleep_for(10ms);
    second = claim("quick", 10s);
  }
  ASSERT_TRUE(second) << "the lapsed job was never handed out again";
  int64_t id = -1;
  EXPECT_EQ(store_.finishJob(*first, mapVerdict("one"), &id), server::ScoreStore::Finish::Stale);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(count("maps"), 0);
  EXPECT_EQ(store_.finishJob(*second, mapVerdict("one"), &id), server::ScoreStore::Finish::Done);
  EXPECT_GT(id, 0);
  EXPECT_EQ(store_.jobState(job)->state, "published " + std::to_string(id));

  // The same bytes again: the same row, named by the second job too.
  const int64_t again = store_.enqueueMapJob("b", std::vector<uint8_t>{1, 2});
  int64_t sameId = -1;
  EXPECT_EQ(store_.finishJob(claimed(again), mapVerdict("one"), &sameId), server::ScoreStore::Finish::Done);
  EXPECT_EQ(sameId, id);
  EXPECT_EQ(store_.jobState(again)->state, "published " + std::to_string(id));
  EXPECT_EQ(count("maps"), 1);
  EXPECT_EQ(count("job_parts"), 0);
  const auto found = store_.findMapByDigest(digestOf("one"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, id);
  EXPECT_EQ(found->title, "Title one");
  EXPECT_EQ(found->jobId, job);
  EXPECT_EQ(store_.mapFile(id), std::vector<uint8_t>({'o', 'n', 'e'}));
  EXPECT_EQ(store_.mapProof(id), proof_);
  EXPECT_EQ(store_.mapProofSize(id), 3);

  // Hidden: publishing the same bytes is refused, and the row stays one.
  ASSERT_TRUE(store_.setMapHidden(id, true));
  const int64_t withdrawn = store_.enqueueMapJob("c", std::vector<uint8_t>{1});
  EXPECT_EQ(store_.finishJob(claimed(withdrawn), mapVerdict("one"), &sameId), server::ScoreStore::Finish::Done);
  EXPECT_EQ(sameId, 0);
  EXPECT_EQ(store_.jobState(withdrawn)->state, "dropped");
  EXPECT_EQ(store_.jobState(withdrawn)->reason, "the host withdrew this map");
  EXPECT_TRUE(store_.findMapByDigest(digestOf("one"))->hidden);
  EXPECT_EQ(count("maps"), 1);

  // Open map and run jobs are not scores waiting on the page.
  ASSERT_TRUE(store_.setMapHidden(id, false));
  std::vector<server::DroppedScore> dropped;
  ASSERT_TRUE(store_.holdPending("Ann", 500, "g", dropped));
  ASSERT_GT(store_.enqueueJob("Ann", 500, "g", std::vector<uint8_t>{1}, dropped), 0);
  ASSERT_GT(store_.enqueueMapJob("d", std::vector<uint8_t>{1}), 0);
  ASSERT_GT(store_.enqueueRunJob("Cy", 300, id, "e", std::vector<uint8_t>{1}), 0);
  std::vector<server::PendingScore> pending;
  ASSERT_TRUE(store_.pendingScores(pending));
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].name, "Ann");
  EXPECT_EQ(store_.openJobs(), 3);
}

// Map and run uploads share the bounds of the game's: an address's fifth open upload is
// refused, whatever its kind.
TEST_F(SharedStoreApi, MapAndRunUploadsShareTheOpenJobBounds) {
  for (int i = 0; i < server::kMaxOpenJobsPerAddress; ++i)
    ASSERT_GT(i % 2 ? store_.enqueueMapJob("a", std::vector<uint8_t>{1})
                    : store_.enqueueRunJob("Ann", 5, 1, "a", std::vector<uint8_t>{1}),
              0);
  for (int kind = 0; kind < 2; ++kind) {
    server::QueueLimit limit = server::QueueLimit::None;
    const int64_t id = kind ? store_.enqueueMapJob("a", std::vector<uint8_t>{1}, &limit)
                            : store_.enqueueRunJob("Ann", 5, 1, "a", std::vector<uint8_t>{1}, &limit);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(limit, server::QueueLimit::Address);
  }
  server::QueueLimit limit = server::QueueLimit::Address;
  EXPECT_GT(store_.enqueueMapJob("b", std::vector<uint8_t>{1}, &limit), 0);
  EXPECT_EQ(limit, server::QueueLimit::None);
}

// The list pages by newest or by plays, counts only public maps and shows each one's best
// score; a hidden map is gone from every public read (and its runs with it) and comes back
// when shown again.
TEST_F(SharedStoreApi, MapsAreListedByOrderAndPageAndHiddenOnesAreGone) {
  std::vector<int64_t> ids;
  for (const char* name : {"m1", "m2", "m3", "m4", "m5"}) ids.push_back(publish(name));
  // Plays: m2 three times, m4 once, m5 once.
  run(ids[1], "Ann", true, 70, 9, 5000);
  run(ids[1], "Bob", true, 90, 12, 4000);
  run(ids[1], "Cy", true, 10, 3, 9000);
  run(ids[3], "Dee", true, 40, 5, 3000);
  run(ids[4], "Eve", true, 20, 5, 3000);
  run(ids[4], "Fay", false, 0, 0, 0);  // a loss is no play

  using server::MapOrder;
  const auto page = [&](MapOrder order, int64_t offset, int64_t limit, server::MapShown shown = server::MapShown::Public) {
    std::vector<server::MapInfo> rows;
    int64_t total = -1;
    EXPECT_TRUE(store_.mapList(order, offset, limit, rows, total, shown));
    std::vector<int64_t> got;
    for (const auto& r : rows) got.push_back(r.id);
    got.push_back(-total);  // the total after the ids, negated
    return got;
  };
  struct Case {
    MapOrder order;
    int64_t offset, limit;
    std::vector<int64_t> expected;
  } cases[] = {
      {MapOrder::Newest, 0, 2, {ids[4], ids[3], -5}},
      {MapOrder::Newest, 2, 2, {ids[2], ids[1], -5}},
      {MapOrder::Newest, 4, 2, {ids[0], -5}},
      {MapOrder::Newest, 10, 2, {-5}},
      {MapOrder::Plays, 0, 3, {ids[1], ids[4], ids[3], -5}},
      {MapOrder::Plays, 3, 3, {ids[2], ids[0], -5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.order)) + " from " + std::to_string(c.offset));
    EXPECT_EQ(page(c.order, c.offset, c.limit), c.expected);
  }
  const auto m2 = store_.publishedMap(ids[1]);
  ASSERT_TRUE(m2);
  EXPECT_EQ(m2->plays, 3);
  EXPECT_EQ(m2->bestScore, 90);
  EXPECT_EQ(m2->bytes, 2);
  EXPECT_EQ(m2->hint, "a hint");
  EXPECT_FALSE(store_.publishedMap(ids[0])->bestScore);
  EXPECT_EQ(store_.publishedMap(ids[4])->plays, 1);

  ASSERT_TRUE(store_.setMapHidden(ids[1], true));
  EXPECT_FALSE(store_.setMapHidden(ids[4] + 100, true));
  EXPECT_EQ(page(MapOrder::Plays, 0, 10), (std::vector<int64_t>{ids[4], ids[3], ids[2], ids[0], -4}));
  EXPECT_EQ(page(MapOrder::Newest, 0, 10, server::MapShown::Hidden), (std::vector<int64_t>{ids[1], -1}));
  std::vector<server::LevelRecord> records;
  ASSERT_TRUE(store_.mapRecords(ids[1], records));
  EXPECT_TRUE(records.empty());
  EXPECT_FALSE(store_.publishedMap(ids[1]));
  EXPECT_TRUE(store_.publishedMap(ids[1], true));
  EXPECT_FALSE(store_.mapFile(ids[1]));
  EXPECT_FALSE(store_.mapProof(ids[1]));
  EXPECT_FALSE(store_.mapProofSize(ids[1]));
  ASSERT_TRUE(store_.setMapHidden(ids[1], false));
  ASSERT_TRUE(store_.mapRecords(ids[1], records));
  EXPECT_EQ(records.size(), 3u);
}

// A won run adds a play and is offered for the map's three records (the most score, the
// fewest clicks, the shortest time; a tie keeps the first); runs no record holds are not
// kept, and a run on a map hidden meanwhile is dropped.
TEST_F(SharedStoreApi, RunsAddPlaysAndKeepTheMapsRecords) {
  const int64_t map = publish("runs");
  const int64_t other = publish("other");
  run(map, "Ann", true, 70, 9, 5000);
  run(map, "Bob", true, 90, 12, 4000);
  run(map, "Cy", true, 90, 3, 4000);  // ties the score and the time: Bob keeps them
  run(other, "Dee", true, 500, 1, 1);
  std::vector<server::LevelRecord> records;
  ASSERT_TRUE(store_.mapRecords(map, records));
  struct Expected {
    const char* kind;
    const char* name;
    int64_t value;
    std::vector<uint8_t> run;  // the holder's replay: its score and clicks
  } expected[] = {{"score", "Bob", 90, {90, 12}}, {"clicks", "Cy", 3, {90, 3}}, {"time", "Bob", 4000, {90, 12}}};
  ASSERT_EQ(records.size(), std::size(expected));
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(expected[i].kind);
    EXPECT_EQ(records[i].kind, expected[i].kind);
    EXPECT_EQ(records[i].name, expected[i].name);
    EXPECT_EQ(records[i].value, expected[i].value);
    EXPECT_EQ(store_.mapRun(records[i].replayId), expected[i].run);
    EXPECT_EQ(store_.mapRunSize(records[i].replayId), 2);
  }
  EXPECT_EQ(count("map_runs"), 3);  // Bob's, Cy's and Dee's; Ann's lost every record
  EXPECT_EQ(store_.publishedMap(map)->plays, 3);

  ASSERT_TRUE(store_.setMapHidden(map, true));
  EXPECT_FALSE(store_.mapRun(records[0].replayId));
  EXPECT_FALSE(store_.mapRunSize(records[0].replayId));
  const int64_t late = run(map, "Eve", true, 999, 1, 1);
  EXPECT_EQ(store_.jobState(late)->state, "dropped");
  EXPECT_EQ(store_.jobState(late)->reason, "no such map");
  ASSERT_TRUE(store_.setMapHidden(map, false));
  EXPECT_EQ(store_.publishedMap(map)->plays, 3);
  EXPECT_EQ(store_.publishedMap(map)->bestScore, 90);
  EXPECT_EQ(count("job_parts"), 0);
}

// Decided jobs are kept for /verify.php for a while, then forgotten, except the job of a
// listed score, whose bundle is the run the pages show.
TEST_F(SharedStoreApi, DecidedJobsAreForgottenAfterTheirRetention) {
  const int64_t listed = decide("Ann", "a", {1, 2, 3}, true);
  const int64_t dropped = decide("Bob", "b", {4, 5, 6}, false);
  EXPECT_EQ(store_.jobState(dropped)->state, "dropped");
  const int64_t old = std::chrono::duration_cast<std::chrono::milliseconds>(server::kDecidedJobRetention).count() + 60000;
  ASSERT_TRUE(storeStatement(db_, "UPDATE jobs SET finished = finished - " + std::to_string(old)));
  decide("Cy", "c", {7}, false);  // a verdict forgets what is past its retention
  EXPECT_FALSE(store_.jobState(dropped));
  ASSERT_TRUE(store_.jobState(listed));
  EXPECT_EQ(store_.jobState(listed)->state, "listed");
  EXPECT_EQ(store_.listedBundleSize(listed), 3);
}

// The page lists a bounded number of waiting scores, the best first.
TEST_F(SharedStoreApi, TheWaitingScoresListedAreBounded) {
  std::vector<server::DroppedScore> dropped;
  for (int i = 0; i < server::kMaxListedWaiting + 10; ++i)
    ASSERT_TRUE(store_.holdPending("P", 100 + i, "addr" + std::to_string(i / 10), dropped));
  std::vector<server::PendingScore> pending;
  ASSERT_TRUE(store_.pendingScores(pending));
  ASSERT_EQ(int64_t(pending.size()), server::kMaxListedWaiting);
  EXPECT_EQ(pending.front().score, 100 + server::kMaxListedWaiting + 9);
}

// An SQLite store gives the pages of decided uploads back to the system: after a few
// megabytes of uploads are decided the file is about its size before them.
TEST_F(SharedStoreApi, TheSpaceOfDecidedUploadsIsGivenBack) {
  if (testingPostgres()) GTEST_SKIP() << "PostgreSQL reuses the space by its own vacuum";
  decide("Ann", "a", {1}, true);
  const auto size = [&] { return fs::file_size(db_); };
  const auto before = size();
  const std::vector<uint8_t> big(6u << 20, 7);
  for (const char* name : {"Bob", "Cy", "Dee"}) decide(name, "b", big, false);
  EXPECT_LT(size(), before + (1u << 20)) << "before: " << before;
}

TEST_F(SharedStoreApi, TheBoardTellsVerifiedFromPlainAndListsWhatWaits) {
  std::vector<server::DroppedScore> dropped;
  ASSERT_TRUE(store_.add("Plain", 300));
  ASSERT_TRUE(store_.holdPending("Ann", 500, "a", dropped));
  ASSERT_TRUE(store_.holdPending("Bob", 400, "b", dropped));
  const std::vector<uint8_t> bundle = {1, 2, 0, 3};
  const int64_t job = store_.enqueueJob("Ann", 500, "a", bundle, dropped);
  ASSERT_GT(job, 0);
  EXPECT_EQ(store_.enqueueJob("Ann", 500, "a", bundle, dropped), 0);  // nothing waits any more
  EXPECT_TRUE(dropped.empty());

  std::vector<server::PendingScore> pending;
  ASSERT_TRUE(store_.pendingScores(pending));
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].name, "Ann");
  EXPECT_EQ(pending[0].jobId, job);
  EXPECT_EQ(pending[1].name, "Bob");
  EXPECT_EQ(pending[1].jobId, 0);

  auto taken = claim("w", 10s);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->bundle, bundle);
  const uint8_t replay[] = {9, 8, 7};
  server::JobVerdict verdict = verdictOf(true, "", 1234);
  verdict.records = {{2, 700, 5, 61000, replay}};
  EXPECT_EQ(store_.finishJob(*taken, verdict), server::ScoreStore::Finish::Done);

  std::vector<server::BoardRow> board;
  ASSERT_TRUE(store_.topTenBoard(board));
  ASSERT_EQ(board.size(), 2u);
  EXPECT_EQ(board[0].name, "Ann");
  EXPECT_TRUE(board[0].verified);
  EXPECT_EQ(board[0].jobId, job);
  EXPECT_EQ(board[1].name, "Plain");
  EXPECT_FALSE(board[1].verified);
  ASSERT_TRUE(store_.pendingScores(pending));
  ASSERT_EQ(pending.size(), 1u);

  std::vector<server::LevelRecord> records;
  ASSERT_TRUE(store_.levelRecords(2, records));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].kind, "score");
  EXPECT_EQ(records[0].value, 700);
  EXPECT_EQ(records[1].kind, "clicks");
  EXPECT_EQ(records[1].value, 5);
  EXPECT_EQ(records[2].kind, "time");
  EXPECT_EQ(records[2].value, 61000);
  const auto kept = store_.replay(records[0].replayId);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, std::vector<uint8_t>(std::begin(replay), std::end(replay)));
  EXPECT_EQ(store_.jobState(job)->state, "listed");
  EXPECT_FALSE(store_.jobState(job + 100));
}

// A worker whose lease ran out cannot finish the job another worker took meanwhile, and
// the job is listed once, by the attempt that holds it.
TEST_F(SharedStoreApi, AVerdictOfALostLeaseIsRefused) {
  std::vector<server::DroppedScore> dropped;
  ASSERT_TRUE(store_.holdPending("Ann", 500, "a", dropped));
  ASSERT_GT(store_.enqueueJob("Ann", 500, "a", std::vector<uint8_t>{1}, dropped), 0);
  auto first = claim("slow", 1ms);
  ASSERT_TRUE(first);
  std::optional<server::VerifyJob> second;
  for (int i = 0; i < 500 && !second; ++i) {
    std::this_thread::sleep_for(10ms);
    second = claim("quick", 10s);
  }
  ASSERT_TRUE(second) << "the lapsed job was never handed out again";
  EXPECT_EQ(second->attempt, first->attempt + 1);
  EXPECT_FALSE(store_.renewLease(*first, 10s));
  const server::JobVerdict ok = verdictOf(true, "", 10);
  EXPECT_EQ(store_.finishJob(*first, ok), server::ScoreStore::Finish::Stale);
  EXPECT_EQ(store_.finishJob(*second, ok), server::ScoreStore::Finish::Done);
  EXPECT_EQ(store_.finishJob(*second, ok), server::ScoreStore::Finish::Stale);
  std::vector<server::ScoreRow> rows;
  ASSERT_TRUE(store_.topTen(rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "Ann");
  EXPECT_EQ(store_.openJobs(), 0);
}

// korvana-server maps: the operator lists, shows, hides and shows again a map, on the store
// the hosts use; a wrong id or command line changes nothing. Titles print without their
// control codes, so a hostile one cannot rewrite the operator's terminal.
TEST_F(SharedStoreApi, TheMapsCommandHidesShowsAndLists) {
  const int64_t plain = publish("plain");
  const int64_t hostile = publish("e\x1b[2J\xc2\x9b");
  const std::string a = std::to_string(plain), b = std::to_string(hostile);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string shows;  // in the output
  } cases[] = {
      {{"list"}, 0, "2 public maps"},
      {{"hide", b}, 0, "map " + b + " hidden"},
      {{"list"}, 0, a + " " + digestOf("plain") + " plays 0 best - \"Title plain\" by \"Author\" (5 bytes)\n1 public maps"},
      {{"list", "--hidden"}, 0, b + " " + digestOf("e\x1b[2J\xc2\x9b") + " hidden plays 0 best - \"Title e?[2J?\""},
      {{"show", b}, 0, "hint: \"a hint\""},
      {{"unhide", b}, 0, "map " + b + " shown"},
      {{"hide", "999"}, 1, "no map 999"},
      {{"show", "999"}, 1, "no map 999"},
      {{"hide", "0"}, 2, "usage"},
      {{"hide", "x1"}, 2, "usage"},
      {{"hide", "1234567890123456789"}, 2, "usage"},
      {{"hide"}, 2, "usage"},
      {{"list", "1"}, 2, "usage"},
      {{"show", b, "--hidden"}, 2, "usage"},
      {{"drop", a}, 2, "usage"},
  };
  const fs::path out = dir_.path() / "maps.out";
  for (const Case& c : cases) {
    std::vector<std::string> args = {KORVANA_SERVER_BIN, "maps"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--db", db_});
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    EXPECT_EQ(runProgramWithin(args, out, 60000), c.status) << readText(out);
    EXPECT_NE(readText(out).find(c.shows), std::string::npos) << readText(out);
    EXPECT_EQ(readText(out).find('\x1b'), std::string::npos);
    EXPECT_EQ(readText(out).find("\xc2\x9b"), std::string::npos);
  }
  EXPECT_EQ(runProgramWithin({KORVANA_SERVER_BIN, "maps", "list"}, out, 60000), 2) << "no --db";
  // Hidden and shown again by the commands: public, as before.
  EXPECT_TRUE(store_.publishedMap(hostile));
  int64_t total = 0;
  std::vector<server::MapInfo> rows;
  ASSERT_TRUE(store_.mapList(server::MapOrder::Newest, 0, 10, rows, total));
  EXPECT_EQ(total, 2);
}

}  // namespace

// The score store itself, on SQLite and on PostgreSQL: what the web pages read (the top
// ten with its verified state, the scores still to be decided, records and replays), and
// the fence on a job's verdict that keeps a game from being listed twice.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "online_test_support.h"
#include "score_store.h"

#include <filesystem>

namespace {

using namespace online_test;
using namespace std::chrono_literals;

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
      EXPECT_EQ(store_.finishJob(*job, server::JobVerdict{ok, ok ? "" : "no", 10, {}}),
                server::ScoreStore::Finish::Done);
    }
    return id;
  }

  TempDir dir_;
  std::string db_;
  server::ScoreStore store_;
};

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
  server::JobVerdict verdict{true, "", 1234, {{2, 700, 5, 61000, replay}}};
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
  const server::JobVerdict ok{true, "", 10, {}};
  EXPECT_EQ(store_.finishJob(*first, ok), server::ScoreStore::Finish::Stale);
  EXPECT_EQ(store_.finishJob(*second, ok), server::ScoreStore::Finish::Done);
  EXPECT_EQ(store_.finishJob(*second, ok), server::ScoreStore::Finish::Stale);
  std::vector<server::ScoreRow> rows;
  ASSERT_TRUE(store_.topTen(rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "Ann");
  EXPECT_EQ(store_.openJobs(), 0);
}

}  // namespace

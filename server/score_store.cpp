#include "score_store.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <thread>

namespace server {
namespace {

constexpr const char* kRank = "ORDER BY score DESC, id ASC";
constexpr size_t kJobPartBytes = ScoreStore::kJobPartBytes;
constexpr const char* kOpen = "state IN ('storing', 'queued', 'running')";

// One upgrade step per schema version; step n makes version n from n - 1.
constexpr const char* kSchemaSteps[] = {
    // 1: the top ten as the first hosts kept it.
    "CREATE TABLE IF NOT EXISTS scores("
    " id {id}, name TEXT NOT NULL, score INTEGER NOT NULL, created BIGINT NOT NULL DEFAULT 0)",
    // 2: what many hosts share: waiting scores, jobs, frames played, records and their replays.
    "ALTER TABLE scores ADD COLUMN job_id BIGINT;"
    "CREATE INDEX IF NOT EXISTS scores_rank ON scores(score DESC, id);"
    "CREATE TABLE pending(id {id}, name TEXT NOT NULL, score INTEGER NOT NULL, address TEXT NOT NULL,"
    " since BIGINT NOT NULL);"
    "CREATE INDEX pending_address ON pending(address, id);"
    "CREATE TABLE jobs(id {id}, name TEXT NOT NULL, score INTEGER NOT NULL, address TEXT NOT NULL,"
    " state TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '', attempt INTEGER NOT NULL DEFAULT 0, worker TEXT,"
    " lease_until BIGINT, frames BIGINT NOT NULL DEFAULT 0, created BIGINT NOT NULL, finished BIGINT);"
    "CREATE INDEX jobs_state ON jobs(state, id);"
    "CREATE TABLE job_parts(job_id BIGINT NOT NULL, seq INTEGER NOT NULL, bytes {blob} NOT NULL,"
    " PRIMARY KEY(job_id, seq));"
    "CREATE TABLE plays(address TEXT NOT NULL, at BIGINT NOT NULL, frames BIGINT NOT NULL);"
    "CREATE INDEX plays_address ON plays(address, at);"
    "CREATE TABLE replays(id {id}, level INTEGER NOT NULL, name TEXT NOT NULL, job_id BIGINT,"
    " bytes {blob} NOT NULL);"
    "CREATE TABLE records(level INTEGER NOT NULL, kind TEXT NOT NULL, value BIGINT NOT NULL, name TEXT NOT NULL,"
    " replay_id BIGINT NOT NULL, job_id BIGINT, set_at BIGINT NOT NULL, PRIMARY KEY(level, kind))",
    // 3: each job's size, so that open uploads are bounded by bytes and a kept run's size
    // is known without reading it; decided jobs are found by when they were decided.
    "ALTER TABLE jobs ADD COLUMN bytes BIGINT NOT NULL DEFAULT 0;"
    "UPDATE jobs SET bytes = (SELECT COALESCE(SUM(length(p.bytes)), 0) FROM job_parts p WHERE p.job_id = jobs.id);"
    "CREATE INDEX jobs_address ON jobs(address, state);"
    "CREATE INDEX jobs_finished ON jobs(finished)",
};
static_assert(std::size(kSchemaSteps) == ScoreStore::kSchemaVersion);

void complain(const char* what, const std::string& error) {
  std::fprintf(stderr, "korvana-server: storage (%s): %s\n", what, error.c_str());
}

// Only the best ten are ever shown, so only they are kept; the replays of a listed score
// are kept while it is listed.
bool pruneScores(SqlSession& s) {
  static const std::string prune =
      std::string("DELETE FROM scores WHERE id NOT IN (SELECT id FROM scores ") + kRank + " LIMIT 10)";
  return s.run(prune, {}) &&
         s.run("DELETE FROM job_parts WHERE job_id IN (SELECT id FROM jobs WHERE state = 'listed')"
               " AND job_id NOT IN (SELECT job_id FROM scores WHERE job_id IS NOT NULL)",
               {});
}

// Decided jobs past their retention, or beyond the number kept, go; a listed score's job
// stays while the score does.
bool forgetDecidedJobs(SqlSession& s) {
  return s.run("DELETE FROM jobs WHERE state IN ('listed', 'dropped') AND finished < {now} - $1"
               " AND id NOT IN (SELECT job_id FROM scores WHERE job_id IS NOT NULL)",
               {sqlInt(std::chrono::milliseconds(kDecidedJobRetention).count())}) &&
         s.run("DELETE FROM jobs WHERE state IN ('listed', 'dropped') AND id <= (SELECT id FROM jobs"
               " WHERE state IN ('listed', 'dropped') ORDER BY id DESC LIMIT 1 OFFSET $1)"
               " AND id NOT IN (SELECT job_id FROM scores WHERE job_id IS NOT NULL)",
               {sqlInt(kMaxDecidedJobs)});
}

bool dropExpired(SqlSession& s, std::vector<DroppedScore>& dropped) {
  SqlRows rows;
  if (!s.run("DELETE FROM pending WHERE since < {now} - $1 RETURNING name, score",
             {sqlInt(std::chrono::milliseconds(kReplayWait).count())}, &rows))
    return false;
  for (const SqlRow& r : rows)
    dropped.push_back({r.text(0), int32_t(r.integer(1)),
                       "no replays within " + std::to_string(kReplayWait.count()) + " s"});
  return true;
}

struct RecordKind {
  const char* name;
  bool higherIsBetter;
  int64_t RecordCandidate::*value;
};
constexpr RecordKind kRecordKinds[] = {
    {"score", true, &RecordCandidate::levelScore},
    {"clicks", false, &RecordCandidate::clicks},
    {"time", false, &RecordCandidate::timeMs},
};

bool offerRecords(SqlSession& s, const VerifyJob& job, const std::vector<RecordCandidate>& candidates) {
  for (const RecordCandidate& c : candidates) {
    int64_t replayId = 0;
    for (const RecordKind& kind : kRecordKinds) {
      const int64_t value = c.*kind.value;
      SqlRows held;
      if (!s.run("SELECT value FROM records WHERE level = $1 AND kind = $2", {sqlInt(c.level), sqlText(kind.name)},
                 &held))
        return false;
      if (!held.empty()) {
        const int64_t old = held[0].integer(0);
        if (kind.higherIsBetter ? value <= old : value >= old) continue;
      }
      if (replayId == 0) {
        SqlRows id;
        if (!s.run("INSERT INTO replays(level, name, job_id, bytes) VALUES($1, $2, $3, $4) RETURNING id",
                   {sqlInt(c.level), sqlText(job.name), sqlInt(job.id), sqlBlob(c.replay)}, &id) ||
            id.empty())
          return false;
        replayId = id[0].integer(0);
      }
      // Another worker may have set a better one since the look above: the upsert only
      // replaces a worse value.
      const std::string upsert =
          std::string("INSERT INTO records(level, kind, value, name, replay_id, job_id, set_at)"
                      " VALUES($1, $2, $3, $4, $5, $6, {now}) ON CONFLICT(level, kind) DO UPDATE SET"
                      " value = excluded.value, name = excluded.name, replay_id = excluded.replay_id,"
                      " job_id = excluded.job_id, set_at = excluded.set_at WHERE excluded.value ") +
          (kind.higherIsBetter ? ">" : "<") + " records.value";
      if (!s.run(upsert, {sqlInt(c.level), sqlText(kind.name), sqlInt(value), sqlText(job.name), sqlInt(replayId),
                          sqlInt(job.id)}))
        return false;
    }
  }
  // Replays that no record holds any more.
  return candidates.empty() || s.run("DELETE FROM replays WHERE id NOT IN (SELECT replay_id FROM records)", {});
}

}  // namespace

template <class Body>
bool ScoreStore::transaction(const char* what, Body&& body, bool urgent) {
  // PostgreSQL writers of different rows go side by side; only SQLite is gated.
  std::unique_lock<std::mutex> turn(gate_.m, std::defer_lock);
  if (dialect_ == SqlDialect::Sqlite) {
    turn.lock();
    if (urgent) ++gate_.urgentWaiting;
    gate_.free.wait(turn, [&] { return !gate_.busy && (urgent || gate_.urgentWaiting == 0); });
    if (urgent) --gate_.urgentWaiting;
    gate_.busy = true;
    turn.unlock();
  }
  struct Release {
    WriteGate* gate;
    ~Release() {
      if (!gate) return;
      {
        std::lock_guard lock(gate->m);
        gate->busy = false;
      }
      gate->free.notify_all();
    }
  } release{dialect_ == SqlDialect::Sqlite ? &gate_ : nullptr};
  std::string error;
  for (int attempt = 0; attempt < 20; ++attempt) {
    SqlPool::Lease s = pool_->session(error);
    if (!s) break;
    if (s->begin() && body(*s) && s->commit()) return true;
    error = s->error();
    const bool again = s->retryable();
    s->rollback();
    if (!again) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + attempt * 5));
  }
  complain(what, error);
  return false;
}

template <class Body>
bool ScoreStore::read(const char* what, Body&& body, SqlPool* pool) {
  std::string error;
  SqlPool::Lease s = (pool ? *pool : *pool_).session(error);
  if (s && body(*s)) return true;
  complain(what, s ? s->error() : error);
  return false;
}

bool ScoreStore::connect(const std::string& db, std::string& error, size_t connections, bool readOnly) {
  SqlPool::Connect connect;
  if (isPostgresUri(db)) {
    dialect_ = SqlDialect::Postgres;
    connect = [db](std::string& e) { return openPostgresSession(db, e); };
  } else {
    dialect_ = SqlDialect::Sqlite;
    connect = [db, readOnly](std::string& e) { return openSqliteSession(db, e, readOnly); };
  }
  bulkPool_ = std::make_unique<SqlPool>(connect, 2);
  pool_ = std::make_unique<SqlPool>(std::move(connect), connections);
  // The first connection now, so that a wrong address or file is reported at start.
  SqlPool::Lease first = pool_->session(error);
  return bool(first);
}

bool ScoreStore::open(const std::string& db, std::string& error, size_t connections) {
  return connect(db, error, connections) && setUpSchema(error) &&
         (dialect_ != SqlDialect::Sqlite || useIncrementalVacuum(error));
}

bool ScoreStore::useIncrementalVacuum(std::string& error) {
  SqlPool::Lease s = pool_->session(error);
  if (!s) return false;
  SqlRows rows;
  if (!s->run("PRAGMA auto_vacuum", {}, &rows)) {
    error = s->error();
    return false;
  }
  if (!rows.empty() && rows[0].integer(0) == 2) return true;
  // A store made before: rewritten once, so that from now on freed pages can be given back.
  if (!s->script("PRAGMA auto_vacuum = INCREMENTAL; VACUUM")) {
    error = "cannot set up incremental vacuum: " + s->error();
    return false;
  }
  return true;
}

void ScoreStore::reclaimSpace() {
  if (dialect_ != SqlDialect::Sqlite) return;  // PostgreSQL's own vacuum reuses the space
  // A megabyte at a time, each step a write of its own, so that a put waits for one step
  // at most, never for all of a large upload's pages being moved.
  for (int step = 0; step < 4096; ++step) {
    int64_t left = 0;
    const bool ok = transaction("reclaim", [&](SqlSession& s) {
      SqlRows rows;
      if (!s.script("PRAGMA incremental_vacuum(256)") || !s.run("PRAGMA freelist_count", {}, &rows)) return false;
      left = rows.empty() ? 0 : rows[0].integer(0);
      return true;
    });
    if (!ok || left == 0) break;
  }
  // The file shrinks when the log's pages are copied back; a reader in the way only delays it.
  std::string error;
  if (SqlPool::Lease s = pool_->session(error)) s->script("PRAGMA wal_checkpoint(PASSIVE)");
}

// A version row below the first schema, or one unknown and above it, is never acted on.
static std::string damagedVersion(const std::string& version) { return "damaged store: schema version " + version; }

bool ScoreStore::openAsIs(const std::string& db, std::string& error) {
  if (!connect(db, error, 1, true)) return false;
  SqlPool::Lease s = pool_->session(error);
  if (!s) return false;
  SqlRows rows;
  if (s->run("SELECT version FROM schema_version", {}, &rows) && !rows.empty()) {
    const std::string& text = rows[0].text(0);
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 1) {
      error = damagedVersion(text);
      return false;
    }
    version_ = int(std::min<int64_t>(v, INT32_MAX));
    return true;
  }
  s->rollback();
  rows.clear();
  // A store of the first hosts: a scores table and no version. Looked up, never read: a
  // "table" that is a view may not end.
  const char* probe = dialect_ == SqlDialect::Postgres
                          ? "SELECT 1 FROM information_schema.tables WHERE table_name = 'scores'"
                            " AND table_schema = current_schema()"
                          : "SELECT 1 FROM sqlite_master WHERE name = 'scores'";
  version_ = s->run(probe, {}, &rows) && !rows.empty() ? 1 : 0;
  s->rollback();
  return true;
}

bool ScoreStore::setUpSchema(std::string& error) {
  std::string refusal;
  const bool ok = transaction("schema", [&](SqlSession& s) {
    // Hosts starting together on one database upgrade it one after another.
    if (s.dialect() == SqlDialect::Postgres && !s.run("SELECT pg_advisory_xact_lock(8642)", {})) return false;
    if (!s.script("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)")) return false;
    SqlRows rows;
    if (!s.run("SELECT version FROM schema_version", {}, &rows)) return false;
    int64_t version = 0;
    if (!rows.empty()) {
      const std::string& text = rows[0].text(0);
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), version);
      if (ec != std::errc() || end != text.data() + text.size()) {
        refusal = damagedVersion(text);
        return true;
      }
      if (version < 1) {
        refusal = damagedVersion(std::to_string(version));
        return true;
      }
    } else {
      // A store of the first hosts has its scores table and no version.
      const char* probe = s.dialect() == SqlDialect::Postgres
                              ? "SELECT 1 FROM information_schema.tables WHERE table_name = 'scores'"
                                " AND table_schema = current_schema()"
                              : "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'scores'";
      SqlRows found;
      if (!s.run(probe, {}, &found)) return false;
      version = found.empty() ? 0 : 1;
      if (!s.run("INSERT INTO schema_version(version) VALUES($1)", {sqlInt(version)})) return false;
    }
    if (version > kSchemaVersion) {
      refusal = "the store has schema version " + std::to_string(version) + ", newer than this korvana-server knows (" +
                std::to_string(kSchemaVersion) + "); run a newer korvana-server on it";
      version_ = int(std::min<int64_t>(version, INT32_MAX));
      return true;
    }
    for (int v = int(version); v < kSchemaVersion; ++v)
      if (!s.script(kSchemaSteps[v])) return false;
    if (!s.run("UPDATE schema_version SET version = $1", {sqlInt(kSchemaVersion)})) return false;
    version_ = kSchemaVersion;
    return true;
  });
  if (!ok) {
    error = "cannot set up the schema";
    return false;
  }
  if (!refusal.empty()) {
    error = refusal;
    return false;
  }
  return true;
}

bool ScoreStore::topTen(std::vector<ScoreRow>& rows) {
  static const std::string sql = std::string("SELECT name, score FROM scores ") + kRank + " LIMIT 10";
  return read("list", [&](SqlSession& s) {
    SqlRows found;
    if (!s.run(sql, {}, &found)) return false;
    rows.clear();
    for (const SqlRow& r : found) rows.push_back({r.text(0), int32_t(r.integer(1))});
    return true;
  });
}

bool ScoreStore::topTenBoard(std::vector<BoardRow>& rows) {
  static const std::string sql = std::string("SELECT name, score, job_id, created FROM scores ") + kRank + " LIMIT 10";
  return read("board", [&](SqlSession& s) {
    SqlRows found;
    if (!s.run(sql, {}, &found)) return false;
    rows.clear();
    for (const SqlRow& r : found)
      rows.push_back({r.text(0), int32_t(r.integer(1)), !r.null(2), r.integer(2), r.null(3) ? 0 : r.integer(3)});
    return true;
  });
}

bool ScoreStore::pendingScores(std::vector<PendingScore>& scores) {
  return read("pending scores", [&](SqlSession& s) {
    SqlRows found;
    if (!s.run("SELECT name, score, 0 FROM pending UNION ALL"
               " SELECT name, score, id FROM jobs WHERE state IN ('storing', 'queued', 'running') ORDER BY 2 DESC LIMIT $1",
               {sqlInt(kMaxListedWaiting)}, &found))
      return false;
    scores.clear();
    for (const SqlRow& r : found) scores.push_back({r.text(0), int32_t(r.integer(1)), r.integer(2)});
    return true;
  });
}

bool ScoreStore::add(const std::string& name, int32_t score) {
  return transaction(
      "put",
      [&](SqlSession& s) {
        return s.run("INSERT INTO scores(name, score, created) VALUES($1, $2, {now} / 1000)",
                     {sqlText(name), sqlInt(score)}) &&
               pruneScores(s);
      },
      true);
}

bool ScoreStore::holdPending(const std::string& name, int32_t score, const std::string& address,
                             std::vector<DroppedScore>& dropped) {
  std::vector<DroppedScore> out;
  const bool ok = transaction("hold", [&](SqlSession& s) {
    out.clear();
    if (!dropExpired(s, out)) return false;
    SqlRows rows;
    if (!s.run("SELECT COUNT(*) FROM pending WHERE address = $1", {sqlText(address)}, &rows)) return false;
    if (!rows.empty() && rows[0].integer(0) >= kMaxWaitingPerAddress) {
      rows.clear();
      if (!s.run("DELETE FROM pending WHERE id = (SELECT id FROM pending WHERE address = $1 ORDER BY id LIMIT 1)"
                 " RETURNING name, score",
                 {sqlText(address)}, &rows))
        return false;
      for (const SqlRow& r : rows)
        out.push_back({r.text(0), int32_t(r.integer(1)), "too many scores of one address waiting for replays"});
    }
    rows.clear();
    if (!s.run("SELECT COUNT(*) FROM pending", {}, &rows)) return false;
    if (!rows.empty() && rows[0].integer(0) >= kMaxWaitingScores) {
      rows.clear();
      if (!s.run("DELETE FROM pending WHERE id = (SELECT MIN(id) FROM pending WHERE address ="
                 " (SELECT address FROM pending GROUP BY address ORDER BY COUNT(*) DESC, MIN(id) LIMIT 1))"
                 " RETURNING name, score",
                 {}, &rows))
        return false;
      for (const SqlRow& r : rows)
        out.push_back({r.text(0), int32_t(r.integer(1)), "too many scores waiting for replays"});
    }
    return s.run("INSERT INTO pending(name, score, address, since) VALUES($1, $2, $3, {now})",
                 {sqlText(name), sqlInt(score), sqlText(address)});
  }, true);
  dropped.insert(dropped.end(), out.begin(), out.end());
  return ok;
}

int64_t ScoreStore::enqueueJob(const std::string& name, int32_t score, const std::string& address,
                               std::span<const uint8_t> bundle, std::vector<DroppedScore>& dropped,
                               QueueLimit* limit) {
  std::vector<DroppedScore> out;
  int64_t id = 0;
  QueueLimit over = QueueLimit::None;
  const int64_t size = int64_t(bundle.size());
  bool ok = transaction("upload", [&](SqlSession& s) {
    out.clear();
    id = 0;
    over = QueueLimit::None;
    if (!dropExpired(s, out)) return false;
    SqlRows waiting;
    if (!s.run("SELECT id FROM pending WHERE name = $1 AND score = $2 AND address = $3 ORDER BY id LIMIT 1",
               {sqlText(name), sqlInt(score), sqlText(address)}, &waiting))
      return false;
    if (waiting.empty()) return true;
    // Open uploads are bounded before this one is taken: the address's, then everybody's.
    SqlRows mine, all;
    if (!s.run(std::string("SELECT COUNT(*), COALESCE(SUM(bytes), 0) FROM jobs WHERE address = $1 AND ") + kOpen,
               {sqlText(address)}, &mine) ||
        !s.run(std::string("SELECT COUNT(*), COALESCE(SUM(bytes), 0) FROM jobs WHERE ") + kOpen, {}, &all) ||
        mine.empty() || all.empty())
      return false;
    if (mine[0].integer(0) + 1 > kMaxOpenJobsPerAddress || mine[0].integer(1) + size > kMaxOpenJobBytesPerAddress) {
      over = QueueLimit::Address;
      return true;
    }
    if (all[0].integer(0) + 1 > kMaxOpenJobs || all[0].integer(1) + size > kMaxOpenJobBytes) {
      over = QueueLimit::All;
      return true;
    }
    if (!s.run("DELETE FROM pending WHERE id = $1", {sqlInt(waiting[0].integer(0))})) return false;
    SqlRows created;
    if (!s.run("INSERT INTO jobs(name, score, address, state, created, bytes) VALUES($1, $2, $3, 'storing', {now}, $4)"
               " RETURNING id",
               {sqlText(name), sqlInt(score), sqlText(address), sqlInt(size)}, &created) ||
        created.empty())
      return false;
    id = created[0].integer(0);
    return true;
  });
  dropped.insert(dropped.end(), out.begin(), out.end());
  if (limit) *limit = over;
  if (!ok || id == 0) return ok ? 0 : -1;
  // The bundle goes in in parts, a transaction each, so that no write holds the store
  // (SQLite's one writer) for longer than a part takes: puts and other uploads go between.
  for (size_t at = 0, seq = 0; ok && at < bundle.size(); at += kJobPartBytes, ++seq) {
    const auto part = bundle.subspan(at, std::min(kJobPartBytes, bundle.size() - at));
    ok = transaction("upload part", [&](SqlSession& s) {
      return s.run("INSERT INTO job_parts(job_id, seq, bytes) VALUES($1, $2, $3)",
                   {sqlInt(id), sqlInt(int64_t(seq)), sqlBlob(part)});
    });
  }
  ok = ok && transaction("upload stored", [&](SqlSession& s) {
    return s.run("UPDATE jobs SET state = 'queued' WHERE id = $1", {sqlInt(id)});
  });
  if (!ok) {
    transaction("upload failed", [&](SqlSession& s) {
      return s.run("UPDATE jobs SET state = 'dropped', reason = 'the upload could not be stored' WHERE id = $1",
                   {sqlInt(id)}) &&
             s.run("DELETE FROM job_parts WHERE job_id = $1", {sqlInt(id)});
    });
    return -1;
  }
  return id;
}

std::optional<VerifyJob> ScoreStore::claimJob(const std::string& worker, std::chrono::milliseconds lease,
                                              int64_t framesPerMinute, bool& ok) {
  std::optional<VerifyJob> job;
  ok = transaction("claim", [&](SqlSession& s) {
    job.reset();
    // An upload whose host stopped while storing it never becomes whole.
    if (!s.run("UPDATE jobs SET state = 'dropped', reason = 'the host stopped while storing the upload'"
               " WHERE state = 'storing' AND created < {now} - 600000",
               {}))
      return false;
    SqlRows rows;
    if (!s.run("UPDATE jobs SET state = 'running', attempt = attempt + 1, worker = $1, lease_until = {now} + $2"
               " WHERE id = (SELECT j.id FROM jobs j"
               "  WHERE (j.state = 'queued' OR (j.state = 'running' AND j.lease_until < {now}))"
               "  AND NOT EXISTS (SELECT 1 FROM jobs r WHERE r.address = j.address AND r.id <> j.id"
               "   AND r.state = 'running' AND r.lease_until >= {now})"
               "  AND (SELECT COALESCE(SUM(p.frames), 0) FROM plays p WHERE p.address = j.address"
               "   AND p.at > {now} - 60000) < $3"
               "  ORDER BY (SELECT COALESCE(SUM(p.frames), 0) FROM plays p WHERE p.address = j.address"
               "   AND p.at > {now} - 60000), j.id"
               "  LIMIT 1{skip_locked})"
               " RETURNING id, attempt, name, score, address",
               {sqlText(worker), sqlInt(lease.count()), sqlInt(framesPerMinute)}, &rows))
      return false;
    if (rows.empty()) return true;
    const SqlRow& r = rows[0];
    VerifyJob j;
    j.id = r.integer(0);
    j.attempt = r.integer(1);
    j.name = r.text(2);
    j.score = int32_t(r.integer(3));
    j.address = r.text(4);
    job = std::move(j);
    return true;
  });
  if (!ok || !job) return std::nullopt;
  // The bundle is read after the claim, so that the claim's transaction (SQLite's write
  // lock) does not last while megabytes are copied.
  ok = read("bundle", [&](SqlSession& s) {
    SqlRows rows;
    if (!s.run("SELECT bytes FROM job_parts WHERE job_id = $1 ORDER BY seq", {sqlInt(job->id)}, &rows)) return false;
    job->bundle.clear();
    for (const SqlRow& r : rows) job->bundle.insert(job->bundle.end(), r.text(0).begin(), r.text(0).end());
    return true;
  });
  if (!ok) return std::nullopt;  // the lease runs out and the job is taken again
  return job;
}

bool ScoreStore::renewLease(const VerifyJob& job, std::chrono::milliseconds lease) {
  int64_t changed = 0;
  const bool ok = transaction("lease", [&](SqlSession& s) {
    return s.run("UPDATE jobs SET lease_until = {now} + $3 WHERE id = $1 AND attempt = $2 AND state = 'running'",
                 {sqlInt(job.id), sqlInt(job.attempt), sqlInt(lease.count())}, &changed);
  });
  return ok && changed == 1;
}

ScoreStore::Finish ScoreStore::finishJob(const VerifyJob& job, const JobVerdict& verdict) {
  bool stale = false;
  const bool ok = transaction("verdict", [&](SqlSession& s) {
    int64_t changed = 0;
    if (!s.run("UPDATE jobs SET state = $3, reason = $4, frames = $5, finished = {now}, lease_until = NULL"
               " WHERE id = $1 AND attempt = $2 AND state = 'running'",
               {sqlInt(job.id), sqlInt(job.attempt), sqlText(verdict.ok ? "listed" : "dropped"),
                sqlText(verdict.reason), sqlInt(verdict.frames)},
               &changed))
      return false;
    stale = changed != 1;
    if (stale) return true;
    if (!s.run("INSERT INTO plays(address, at, frames) VALUES($1, {now}, $2)",
               {sqlText(job.address), sqlInt(std::max(verdict.work, verdict.frames))}) ||
        !s.run("DELETE FROM plays WHERE at < {now} - 60000", {}) || !forgetDecidedJobs(s))
      return false;
    if (!verdict.ok) return s.run("DELETE FROM job_parts WHERE job_id = $1", {sqlInt(job.id)});
    return s.run("INSERT INTO scores(name, score, created, job_id) VALUES($1, $2, {now} / 1000, $3)",
                 {sqlText(job.name), sqlInt(job.score), sqlInt(job.id)}) &&
           pruneScores(s) && offerRecords(s, job, verdict.records);
  });
  if (!ok) return Finish::Failed;
  // The decided upload's parts are gone (or a listed one pushed another's out).
  if (!stale) reclaimSpace();
  return stale ? Finish::Stale : Finish::Done;
}

std::optional<JobState> ScoreStore::jobState(int64_t id) {
  std::optional<JobState> state;
  read("job", [&](SqlSession& s) {
    SqlRows rows;
    if (!s.run("SELECT state, reason FROM jobs WHERE id = $1", {sqlInt(id)}, &rows)) return false;
    if (rows.empty()) return true;
    const std::string& st = rows[0].text(0);
    state = JobState{st == "listed" || st == "dropped" ? st : "pending", rows[0].text(1)};
    return true;
  });
  return state;
}

int64_t ScoreStore::openJobs() {
  int64_t n = -1;
  read("jobs", [&](SqlSession& s) {
    SqlRows rows;
    if (!s.run("SELECT COUNT(*) FROM jobs WHERE state IN ('storing', 'queued', 'running')", {}, &rows) || rows.empty())
      return false;
    n = rows[0].integer(0);
    return true;
  });
  return n;
}

bool ScoreStore::levelRecords(int level, std::vector<LevelRecord>& records) {
  return read("records", [&](SqlSession& s) {
    SqlRows rows;
    if (!s.run("SELECT kind, name, value, replay_id, set_at FROM records WHERE level = $1", {sqlInt(level)}, &rows))
      return false;
    records.clear();
    for (const RecordKind& kind : kRecordKinds)
      for (const SqlRow& r : rows)
        if (r.text(0) == kind.name)
          records.push_back({level, r.text(0), r.text(1), r.integer(2), r.integer(3), r.integer(4)});
    return true;
  });
}

std::optional<std::vector<uint8_t>> ScoreStore::replay(int64_t id) {
  std::optional<std::vector<uint8_t>> bytes;
  read("replay", [&](SqlSession& s) {
    SqlRows rows;
    if (!s.run("SELECT bytes FROM replays WHERE id = $1", {sqlInt(id)}, &rows)) return false;
    if (!rows.empty()) bytes.emplace(rows[0].text(0).begin(), rows[0].text(0).end());
    return true;
  });
  return bytes;
}

std::optional<int64_t> ScoreStore::listedBundleSize(int64_t jobId) {
  std::optional<int64_t> size;
  read("listed bundle size", [&](SqlSession& s) {
    SqlRows rows;
    if (!s.run("SELECT bytes FROM jobs WHERE id = $1 AND state = 'listed'"
               " AND EXISTS (SELECT 1 FROM job_parts WHERE job_id = $1)",
               {sqlInt(jobId)}, &rows))
      return false;
    if (!rows.empty()) size = rows[0].integer(0);
    return true;
  });
  return size;
}

std::optional<int64_t> ScoreStore::replaySize(int64_t id) {
  std::optional<int64_t> size;
  read("replay size", [&](SqlSession& s) {
    SqlRows rows;
    if (!s.run("SELECT length(bytes) FROM replays WHERE id = $1", {sqlInt(id)}, &rows)) return false;
    if (!rows.empty()) size = rows[0].integer(0);
    return true;
  });
  return size;
}

std::optional<std::string> ScoreStore::listedBundlePart(int64_t jobId, int64_t seq) {
  std::optional<std::string> bytes;
  read("listed bundle part", [&](SqlSession& s) {
    SqlRows rows;
    if (!s.run("SELECT p.bytes FROM job_parts p JOIN jobs j ON j.id = p.job_id"
               " WHERE p.job_id = $1 AND p.seq = $2 AND j.state = 'listed'",
               {sqlInt(jobId), sqlInt(seq)}, &rows))
      return false;
    if (!rows.empty() && !rows[0].null(0)) bytes = std::move(*rows[0].columns[0]);
    return true;
  }, bulkPool_.get());
  return bytes;
}

}  // namespace server

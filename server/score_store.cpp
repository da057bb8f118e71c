/*
 * Keeps the host's scores, waiting submissions, verification jobs with their uploaded bytes,
 * campaign and published-map records, and published maps, in SQLite or PostgreSQL through SqlPool
 * sessions. Writes go through transaction, which on SQLite passes a gate so that one write runs at
 * a time, urgent ones first, and which retries failures the session calls retryable. Reads go
 * through read on a pooled session; large part reads use a separate pool. A job moves from
 * storing, while its parts are written one transaction each, to queued, to running under a lease a
 * worker claims, to listed or dropped in finishJob. finishJob also charges the address's plays,
 * prunes scores and decided jobs, and offers records. The schema is upgraded in one transaction by
 * running the steps past the stored version.
 */
#include "score_store.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <thread>

namespace server {
namespace {

// Equal scores rank the earlier row first, so of two equal scores the one put first survives when
// the list is cut to ten.
constexpr const char* kRank = "ORDER BY score DESC, id ASC";
constexpr size_t kJobPartBytes = ScoreStore::kJobPartBytes;
// The three states that count as open, for the upload bounds and for openJobs.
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
    // 4: levels shared with proof. A job holds a game, a map with its proof, or a run on a
    // published map (map_id; a map job's map_id is the map it published).
    "ALTER TABLE jobs ADD COLUMN kind TEXT NOT NULL DEFAULT 'game';"
    "ALTER TABLE jobs ADD COLUMN map_id BIGINT;"
    "CREATE TABLE maps(id {id}, digest TEXT NOT NULL, title TEXT NOT NULL, author TEXT NOT NULL,"
    " hint TEXT NOT NULL DEFAULT '', bytes {blob} NOT NULL, proof {blob} NOT NULL, plays BIGINT NOT NULL DEFAULT 0,"
    " hidden INTEGER NOT NULL DEFAULT 0, address TEXT NOT NULL, job_id BIGINT, created BIGINT NOT NULL);"
    "CREATE UNIQUE INDEX maps_digest ON maps(digest);"
    "CREATE INDEX maps_newest ON maps(hidden, created, id);"
    "CREATE INDEX maps_plays ON maps(hidden, plays, id);"
    "CREATE TABLE map_runs(id {id}, map_id BIGINT NOT NULL, name TEXT NOT NULL, job_id BIGINT,"
    " bytes {blob} NOT NULL);"
    "CREATE TABLE map_records(map_id BIGINT NOT NULL, kind TEXT NOT NULL, value BIGINT NOT NULL, name TEXT NOT NULL,"
    " run_id BIGINT NOT NULL, job_id BIGINT, set_at BIGINT NOT NULL, PRIMARY KEY(map_id, kind))",
};
// Ties the number of steps to kSchemaVersion, so neither can change without the other.
static_assert(std::size(kSchemaSteps) == ScoreStore::kSchemaVersion);

void complain(const char* what, const std::string& error) {
  std::fprintf(stderr, "korvana-server: storage (%s): %s\n", what, error.c_str());
}

// Only the best ten are ever shown, so only they are kept; the replays of a listed score
// are kept while it is listed.
bool pruneScores(SqlSession& s) {
  // Built once. The subquery keeps the ten best ids under kRank, and every other row goes.
  static const std::string prune =
      std::string("DELETE FROM scores WHERE id NOT IN (SELECT id FROM scores ") + kRank + " LIMIT 10)";
  // The second statement frees the stored parts of listed jobs whose score no longer survives. A
  // listed job whose score is still kept keeps its parts.
  return s.run(prune, {}) &&
         s.run("DELETE FROM job_parts WHERE job_id IN (SELECT id FROM jobs WHERE state = 'listed')"
               " AND job_id NOT IN (SELECT job_id FROM scores WHERE job_id IS NOT NULL)",
               {});
}

// Decided jobs past their retention, or beyond the number kept, go; a listed score's job
// stays while the score does.
bool forgetDecidedJobs(SqlSession& s) {
  // The first statement removes decided jobs older than kDecidedJobRetention; the second keeps
  // only the newest kMaxDecidedJobs. The OFFSET picks the id just past that many, and it and all
  // older decided jobs go. With a limit of 2 and decided ids 5, 7 and 9, the subquery yields 5 and
  // only 5 is removed. With two or fewer decided jobs it yields no row and nothing matches.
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
  // Deleting and returning in one statement reports each expired score exactly once; the wait is
  // turned into milliseconds to match since.
  if (!s.run("DELETE FROM pending WHERE since < {now} - $1 RETURNING name, score",
             {sqlInt(std::chrono::milliseconds(kReplayWait).count())}, &rows))
    return false;
  for (const SqlRow& r : rows)
    dropped.push_back({r.text(0), int32_t(r.integer(1)),
                       "no replays within " + std::to_string(kReplayWait.count()) + " s"});
  return true;
}

// value points at the RecordCandidate member this kind is measured by, and is read as
// c.*kind.value.
struct RecordKind {
  const char* name;
  bool higherIsBetter;
  int64_t RecordCandidate::*value;
};
// This order is the order in which offerRecord offers the kinds and levelRecords and mapRecords
// list them.
constexpr RecordKind kRecordKinds[] = {
    {"score", true, &RecordCandidate::levelScore},
    {"clicks", false, &RecordCandidate::clicks},
    {"time", false, &RecordCandidate::timeMs},
};

// Where records of one sort are kept: the campaign's per level, a published map's per map.
struct RecordTables {
  const char* records;  // (key, kind, value, name, run, job_id, set_at)
  const char* key;
  const char* runs;  // (id, key, name, job_id, bytes)
  const char* run;  // the records' column naming the run
};
constexpr RecordTables kLevelRecords{"records", "level", "replays", "replay_id"};
constexpr RecordTables kMapRecords{"map_records", "map_id", "map_runs", "run_id"};

// Offers one run for the records of key (a level, a map); a run no record holds is not kept.
bool offerRecord(SqlSession& s, const RecordTables& t, int64_t key, const std::string& name, int64_t jobId,
                 const RecordCandidate& c) {
  // T and K are spliced into the SQL text; in this file they come only from the two RecordTables
  // constants above.
  const std::string T = t.records, K = t.key;
  int64_t runId = 0;
  for (const RecordKind& kind : kRecordKinds) {
    const int64_t value = c.*kind.value;
    SqlRows held;
    if (!s.run("SELECT value FROM " + T + " WHERE " + K + " = $1 AND kind = $2", {sqlInt(key), sqlText(kind.name)},
               &held))
      return false;
    if (!held.empty()) {
      const int64_t old = held[0].integer(0);
      // An equal value does not replace the one held. With a held score of 500, a candidate of 500
      // is skipped; a held time of 9000 ms is beaten only by 8999 or less.
      if (kind.higherIsBetter ? value <= old : value >= old) continue;
    }
    // The run's replay is stored at most once per offer, on the first kind it improves. A run that
    // improves nothing is never inserted.
    if (runId == 0) {
      SqlRows id;
      if (!s.run(std::string("INSERT INTO ") + t.runs + "(" + K + ", name, job_id, bytes) VALUES($1, $2, $3, $4)"
                     " RETURNING id",
                 {sqlInt(key), sqlText(name), sqlInt(jobId), sqlBlob(c.replay)}, &id) ||
          id.empty())
        return false;
      runId = id[0].integer(0);
    }
    // Another worker may have set a better one since the look above: the upsert only
    // replaces a worse value.
    const std::string upsert = "INSERT INTO " + T + "(" + K + ", kind, value, name, " + t.run +
                               ", job_id, set_at) VALUES($1, $2, $3, $4, $5, $6, {now}) ON CONFLICT(" + K +
                               ", kind) DO UPDATE SET value = excluded.value, name = excluded.name, " + t.run +
                               " = excluded." + t.run + ", job_id = excluded.job_id, set_at = excluded.set_at"
                               " WHERE excluded.value " + (kind.higherIsBetter ? ">" : "<") + " " + T + ".value";
    // If the guarded upsert changes nothing, the run inserted above may be held by no record; the
    // callers' delete of unheld runs removes it.
    if (!s.run(upsert, {sqlInt(key), sqlText(kind.name), sqlInt(value), sqlText(name), sqlInt(runId), sqlInt(jobId)}))
      return false;
  }
  return true;
}

bool offerRecords(SqlSession& s, const VerifyJob& job, const std::vector<RecordCandidate>& candidates) {
  // Each won level is offered in turn. The first store failure stops the loop and fails the whole
  // verdict transaction.
  for (const RecordCandidate& c : candidates)
    if (!offerRecord(s, kLevelRecords, c.level, job.name, job.id, c)) return false;
  // Replays that no record holds any more.
  return candidates.empty() || s.run("DELETE FROM replays WHERE id NOT IN (SELECT replay_id FROM records)", {});
}

bool offerMapRecords(SqlSession& s, const VerifyJob& job, const RecordCandidate& c) {
  // The cleanup is limited to this map's runs.
  return offerRecord(s, kMapRecords, job.mapId, job.name, job.id, c) &&
         s.run("DELETE FROM map_runs WHERE map_id = $1 AND id NOT IN"
               " (SELECT run_id FROM map_records WHERE map_id = $1)",
               {sqlInt(job.mapId)});
}

// Any kind text other than "map" or "run" reads as a game, which is also the column's default.
JobKind kindOf(const std::string& name) {
  return name == "map" ? JobKind::Map : name == "run" ? JobKind::Run : JobKind::Game;
}

MapInfo mapInfoOf(const SqlRow& r) {
  // id, digest, title, author, hint, length(bytes), plays, best, created, hidden, job_id
  MapInfo m;
  m.id = r.integer(0);
  m.digest = r.text(1);
  m.title = r.text(2);
  m.author = r.text(3);
  m.hint = r.text(4);
  m.bytes = r.integer(5);
  m.plays = r.integer(6);
  // The LEFT JOIN gives a null best score to a map with no score record, and bestScore then stays
  // unset.
  if (!r.null(7)) m.bestScore = r.integer(7);
  m.createdMs = r.integer(8);
  m.hidden = r.integer(9) != 0;
  m.jobId = r.null(10) ? 0 : r.integer(10);
  return m;
}

constexpr const char* kMapColumns =
    "SELECT m.id, m.digest, m.title, m.author, m.hint, length(m.bytes), m.plays, r.value, m.created, m.hidden,"
    " m.job_id FROM maps m LEFT JOIN map_records r ON r.map_id = m.id AND r.kind = 'score' ";

// The bounds on open uploads, checked before one more of size bytes is taken: the
// address's, then everybody's. False when the store failed.
bool openJobRoom(SqlSession& s, const std::string& address, int64_t size, QueueLimit& over) {
  // The address's bounds are tested first, so an upload over both bounds is reported as Address. A
  // bound is passed when one more job would exceed it: with kMaxOpenJobsPerAddress jobs already
  // open, the next one is refused.
  over = QueueLimit::None;
  SqlRows mine, all;
  if (!s.run(std::string("SELECT COUNT(*), COALESCE(SUM(bytes), 0) FROM jobs WHERE address = $1 AND ") + kOpen,
             {sqlText(address)}, &mine) ||
      !s.run(std::string("SELECT COUNT(*), COALESCE(SUM(bytes), 0) FROM jobs WHERE ") + kOpen, {}, &all) ||
      mine.empty() || all.empty())
    return false;
  if (mine[0].integer(0) + 1 > kMaxOpenJobsPerAddress || mine[0].integer(1) + size > kMaxOpenJobBytesPerAddress)
    over = QueueLimit::Address;
  else if (all[0].integer(0) + 1 > kMaxOpenJobs || all[0].integer(1) + size > kMaxOpenJobBytes)
    over = QueueLimit::All;
  return true;
}

}  // namespace

const char* ScoreStore::schemaStep(int version) {
  // A version outside 1 to kSchemaVersion gives an empty step.
  return version >= 1 && version <= kSchemaVersion ? kSchemaSteps[version - 1] : "";
}

const char* jobKindName(JobKind kind) {
  switch (kind) {
    case JobKind::Map: return "map";
    case JobKind::Run: return "run";
    case JobKind::Game: break;
  }
  return "game";
}

template <class Body>
bool ScoreStore::transaction(const char* what, Body&& body, bool urgent) {
  // PostgreSQL writers of different rows go side by side; only SQLite is gated.
  std::unique_lock<std::mutex> turn(gate_.m, std::defer_lock);
  // On SQLite a writer waits while another holds the gate. A non-urgent writer also waits while
  // any urgent one is counted as waiting, so puts and holds pass uploads and claims. The gate is
  // held across the whole retry loop, not per attempt.
  if (dialect_ == SqlDialect::Sqlite) {
    turn.lock();
    if (urgent) ++gate_.urgentWaiting;
    gate_.free.wait(turn, [&] { return !gate_.busy && (urgent || gate_.urgentWaiting == 0); });
    if (urgent) --gate_.urgentWaiting;
    gate_.busy = true;
    turn.unlock();
  }
  // Release frees the gate however the function leaves, exceptions included, and wakes every
  // waiter so each tests its own condition again.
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
  // Up to 20 attempts, each on a fresh lease, sleeping 1, 6, 11 and so on up to 96 ms between
  // them. The body may run more than once, so it must not rely on what an earlier try left in its
  // captured outputs.
  for (int attempt = 0; attempt < 20; ++attempt) {
    SqlPool::Lease s = pool_->session(error);
    if (!s) break;
    // A failed begin, body or commit all lead to the same rollback and the same retry decision.
    if (s->begin() && body(*s) && s->commit()) return true;
    error = s->error();
    const bool again = s->retryable();
    s->rollback();
    if (!again) break;
    // Only errors the session calls retryable are tried again; any other ends the loop and is
    // reported.
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + attempt * 5));
  }
  complain(what, error);
  return false;
}

template <class Body>
bool ScoreStore::read(const char* what, Body&& body, SqlPool* pool) {
  std::string error;
  // A caller may name another pool; listedBundlePart passes the bulk pool.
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
  // A second pool of two connections serves bulk reads, so long part downloads do not hold the
  // main pool's connections. It gets a copy of connect before connect is moved into the main pool.
  bulkPool_ = std::make_unique<SqlPool>(connect, 2);
  pool_ = std::make_unique<SqlPool>(std::move(connect), connections);
  // The first connection now, so that a wrong address or file is reported at start.
  SqlPool::Lease first = pool_->session(error);
  // The lease goes back to the pool when the function returns.
  return bool(first);
}

bool ScoreStore::open(const std::string& db, std::string& error, size_t connections) {
  // On SQLite the schema is set up first, then incremental vacuum is checked.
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
  // An auto_vacuum value of 2 is SQLite's incremental mode, so there is nothing to do.
  if (!rows.empty() && rows[0].integer(0) == 2) return true;
  // A store made before: rewritten once, so that from now on freed pages can be given back.
  if (!s->script("PRAGMA auto_vacuum = INCREMENTAL; VACUUM")) {
    // On an existing SQLite file a new auto_vacuum mode takes effect only through VACUUM, which
    // rewrites the whole file.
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
    // Each step frees up to 256 pages in a transaction of its own. The loop ends when the free
    // list is empty, on a failure, or after 4096 steps.
    if (!ok || left == 0) break;
  }
  // The file shrinks when the log's pages are copied back; a reader in the way only delays it.
  std::string error;
  // The checkpoint's outcome is not checked.
  if (SqlPool::Lease s = pool_->session(error)) s->script("PRAGMA wal_checkpoint(PASSIVE)");
}

// A version row below the first schema, or one unknown and above it, is never acted on.
static std::string damagedVersion(const std::string& version) { return "damaged store: schema version " + version; }

bool ScoreStore::openAsIs(const std::string& db, std::string& error) {
  // Opens one read-only connection and only reports the version; nothing is created or upgraded. A
  // version too large for int is kept as INT32_MAX.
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
  // The failed or empty lookup is rolled back before the probe runs on the same session.
  s->rollback();
  rows.clear();
  // A store of the first hosts: a scores table and no version. Looked up, never read: a
  // "table" that is a view may not end.
  const char* probe = dialect_ == SqlDialect::Postgres
                          ? "SELECT 1 FROM information_schema.tables WHERE table_name = 'scores'"
                            " AND table_schema = current_schema()"
                          : "SELECT 1 FROM sqlite_master WHERE name = 'scores'";
  // Version 1 when a scores table exists, otherwise 0, including when the probe itself fails.
  version_ = s->run(probe, {}, &rows) && !rows.empty() ? 1 : 0;
  s->rollback();
  return true;
}

bool ScoreStore::setUpSchema(std::string& error) {
  std::string refusal;
  // A refusal returns true from the body, so the transaction commits instead of retrying; it
  // becomes the error after the transaction.
  const bool ok = transaction("schema", [&](SqlSession& s) {
    // Hosts starting together on one database upgrade it one after another.
    if (s.dialect() == SqlDialect::Postgres && !s.run("SELECT pg_advisory_xact_lock(8642)", {})) return false;
    // Making the version table inside the locked transaction means concurrent hosts do not race to
    // create it.
    if (!s.script("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)")) return false;
    SqlRows rows;
    if (!s.run("SELECT version FROM schema_version", {}, &rows)) return false;
    int64_t version = 0;
    if (!rows.empty()) {
      const std::string& text = rows[0].text(0);
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), version);
      if (ec != std::errc() || end != text.data() + text.size()) {
        // A version row that is not a whole number, or is below 1, stops the start with no step
        // run.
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
      // A store with neither a version row nor a scores table starts at 0 and gets every step, the
      // first of which creates scores. A store of the first hosts starts at 1 and skips that step.
      version = found.empty() ? 0 : 1;
      if (!s.run("INSERT INTO schema_version(version) VALUES($1)", {sqlInt(version)})) return false;
    }
    if (version > kSchemaVersion) {
      refusal = "the store has schema version " + std::to_string(version) + ", newer than this korvana-server knows (" +
                std::to_string(kSchemaVersion) + "); run a newer korvana-server on it";
      // A newer store is refused, yet version_ records its number.
      version_ = int(std::min<int64_t>(version, INT32_MAX));
      return true;
    }
    // Steps past the stored version run in order: from version 2 the loop runs kSchemaSteps[2] and
    // kSchemaSteps[3], that is steps 3 and 4.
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
    // Scores waiting for replays carry id 0 and open game jobs carry their job id. Both are merged
    // and sorted by the second column, the score, highest first, up to kMaxListedWaiting rows.
    if (!s.run("SELECT name, score, 0 FROM pending UNION ALL"
               " SELECT name, score, id FROM jobs WHERE kind = 'game' AND state IN ('storing', 'queued', 'running')"
               " ORDER BY 2 DESC LIMIT $1",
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
        // created is kept in seconds, {now} divided by 1000. Pruning in the same transaction
        // leaves at most ten rows after each put.
        return s.run("INSERT INTO scores(name, score, created) VALUES($1, $2, {now} / 1000)",
                     {sqlText(name), sqlInt(score)}) &&
               pruneScores(s);
      },
      true);
}

bool ScoreStore::holdPending(const std::string& name, int32_t score, const std::string& address,
                             std::vector<DroppedScore>& dropped) {
  std::vector<DroppedScore> out;
  // Passed as urgent, so on SQLite a hold goes ahead of waiting uploads and claims.
  const bool ok = transaction("hold", [&](SqlSession& s) {
    out.clear();
    if (!dropExpired(s, out)) return false;
    SqlRows rows;
    if (!s.run("SELECT COUNT(*) FROM pending WHERE address = $1", {sqlText(address)}, &rows)) return false;
    // The per-address bound comes first: with kMaxWaitingPerAddress rows held, that address's
    // oldest row goes before the new one is added.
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
      // Then the store-wide bound: the oldest row of the address holding the most goes, with ties
      // broken by whose earliest row is older. If the per-address step already freed a row, the
      // count may be below the bound, and nothing more goes.
      if (!s.run("DELETE FROM pending WHERE id = (SELECT MIN(id) FROM pending WHERE address ="
                 " (SELECT address FROM pending GROUP BY address ORDER BY COUNT(*) DESC, MIN(id) LIMIT 1))"
                 " RETURNING name, score",
                 {}, &rows))
        return false;
      for (const SqlRow& r : rows)
        out.push_back({r.text(0), int32_t(r.integer(1)), "too many scores waiting for replays"});
    }
    // Expired and pushed-out scores reach the caller only after the transaction ends, through out.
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
  // A game job is made only for a score waiting under the same name, score and address. The
  // waiting row is consumed in the same transaction that makes the job row.
  bool ok = transaction("upload", [&](SqlSession& s) {
    out.clear();
    id = 0;
    over = QueueLimit::None;
    if (!dropExpired(s, out)) return false;
    SqlRows waiting;
    if (!s.run("SELECT id FROM pending WHERE name = $1 AND score = $2 AND address = $3 ORDER BY id LIMIT 1",
               {sqlText(name), sqlInt(score), sqlText(address)}, &waiting))
      return false;
    // No waiting score: the transaction commits with id 0 and no limit, and the caller gets 0.
    if (waiting.empty()) return true;
    if (!openJobRoom(s, address, size, over)) return false;
    // Over a bound the waiting score stays, so the upload can be tried again within its wait.
    if (over != QueueLimit::None) return true;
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
  // Returns -1 when the store failed and 0 when nothing was queued; otherwise the job's id once
  // its parts are stored.
  if (!ok || id == 0) return ok ? 0 : -1;
  return storeJobParts(id, bundle);
}

int64_t ScoreStore::storeJobParts(int64_t id, std::span<const uint8_t> bundle) {
  bool ok = true;
  // The bundle goes in in parts, a transaction each, so that no write holds the store
  // (SQLite's one writer) for longer than a part takes: puts and other uploads go between.
  for (size_t at = 0, seq = 0; ok && at < bundle.size(); at += kJobPartBytes, ++seq) {
    // Parts of kJobPartBytes each are numbered from 0, and the last holds the rest. An empty
    // upload writes no part and goes straight to queued.
    const auto part = bundle.subspan(at, std::min(kJobPartBytes, bundle.size() - at));
    ok = transaction("upload part", [&](SqlSession& s) {
      return s.run("INSERT INTO job_parts(job_id, seq, bytes) VALUES($1, $2, $3)",
                   {sqlInt(id), sqlInt(int64_t(seq)), sqlBlob(part)});
    });
  }
  ok = ok && transaction("upload stored", [&](SqlSession& s) {
    return s.run("UPDATE jobs SET state = 'queued' WHERE id = $1", {sqlInt(id)});
  });
  // The failed upload's job is marked dropped and its parts deleted; the outcome of this cleanup
  // is not checked, and -1 is returned either way.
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

int64_t ScoreStore::enqueueMapJob(const std::string& address, std::span<const uint8_t> bytes, QueueLimit* limit) {
  // A map job has no name, score 0, and no map_id until finishJob sets the id of the map it
  // published.
  return enqueueOtherJob(JobKind::Map, "", 0, 0, address, bytes, limit);
}

int64_t ScoreStore::enqueueRunJob(const std::string& name, int32_t score, int64_t mapId, const std::string& address,
                                  std::span<const uint8_t> bytes, QueueLimit* limit) {
  return enqueueOtherJob(JobKind::Run, name, score, mapId, address, bytes, limit);
}

int64_t ScoreStore::enqueueOtherJob(JobKind kind, const std::string& name, int32_t score, int64_t mapId,
                                    const std::string& address, std::span<const uint8_t> bytes, QueueLimit* limit) {
  int64_t id = 0;
  QueueLimit over = QueueLimit::None;
  const int64_t size = int64_t(bytes.size());
  const bool ok = transaction("upload", [&](SqlSession& s) {
    id = 0;
    // These kinds need no waiting score; only the open-job bounds are checked.
    if (!openJobRoom(s, address, size, over)) return false;
    if (over != QueueLimit::None) return true;
    SqlRows created;
    if (!s.run("INSERT INTO jobs(kind, name, score, map_id, address, state, created, bytes)"
               " VALUES($1, $2, $3, $4, $5, 'storing', {now}, $6) RETURNING id",
               {sqlText(jobKindName(kind)), sqlText(name), sqlInt(score), mapId ? sqlInt(mapId) : sqlNull(),
                sqlText(address), sqlInt(size)},
               &created) ||
        created.empty())
      return false;
    id = created[0].integer(0);
    return true;
  });
  if (limit) *limit = over;
  if (!ok || id == 0) return ok ? 0 : -1;
  return storeJobParts(id, bytes);
}

std::optional<VerifyJob> ScoreStore::claimJob(const std::string& worker, std::chrono::milliseconds lease,
                                              int64_t framesPerMinute, bool& ok) {
  std::optional<VerifyJob> job;
  // Jobs left in storing for more than 600000 ms are dropped first, since their parts will not be
  // completed.
  ok = transaction("claim", [&](SqlSession& s) {
    job.reset();
    // An upload whose host stopped while storing it never becomes whole.
    if (!s.run("UPDATE jobs SET state = 'dropped', reason = 'the host stopped while storing the upload'"
               " WHERE state = 'storing' AND created < {now} - 600000",
               {}))
      return false;
    SqlRows rows;
    // Takes one job that is queued, or running with its lease past. A job is skipped while another
    // job of its address runs under a live lease, or while its address's frames charged in the
    // last 60000 ms reach framesPerMinute. Among the rest, the address with the fewest recent
    // frames goes first, then the lowest id. attempt counts up, so a worker holding an earlier
    // attempt can no longer renew or finish.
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
               " RETURNING id, attempt, name, score, address, kind, map_id",
               {sqlText(worker), sqlInt(lease.count()), sqlInt(framesPerMinute)}, &rows))
      return false;
    // Finding nothing to claim is a success with no job.
    if (rows.empty()) return true;
    const SqlRow& r = rows[0];
    VerifyJob j;
    j.id = r.integer(0);
    j.attempt = r.integer(1);
    j.name = r.text(2);
    j.score = int32_t(r.integer(3));
    j.address = r.text(4);
    j.kind = kindOf(r.text(5));
    j.mapId = r.null(6) ? 0 : r.integer(6);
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
    // The parts are joined in seq order back into the upload's bytes.
    for (const SqlRow& r : rows) job->bundle.insert(job->bundle.end(), r.text(0).begin(), r.text(0).end());
    if (job->kind != JobKind::Run) return true;
    rows.clear();
    if (!s.run("SELECT bytes FROM maps WHERE id = $1", {sqlInt(job->mapId)}, &rows)) return false;
    job->mapBytes.clear();
    // When the run's map row is gone, mapBytes stays empty, and checkMapRun refuses that as no
    // such map.
    if (!rows.empty()) job->mapBytes.assign(rows[0].text(0).begin(), rows[0].text(0).end());
    return true;
  });
  if (!ok) return std::nullopt;  // the lease runs out and the job is taken again
  return job;
}

bool ScoreStore::renewLease(const VerifyJob& job, std::chrono::milliseconds lease) {
  int64_t changed = 0;
  const bool ok = transaction("lease", [&](SqlSession& s) {
    // Renewal needs the same attempt still running. Once the lease has lapsed and another worker
    // has claimed the job, no row changes.
    return s.run("UPDATE jobs SET lease_until = {now} + $3 WHERE id = $1 AND attempt = $2 AND state = 'running'",
                 {sqlInt(job.id), sqlInt(job.attempt), sqlInt(lease.count())}, &changed);
  });
  return ok && changed == 1;
}

ScoreStore::Finish ScoreStore::finishJob(const VerifyJob& job, const JobVerdict& verdict, int64_t* publishedMapId) {
  bool stale = false;
  int64_t mapId = 0;
  const bool ok = transaction("verdict", [&](SqlSession& s) {
    int64_t changed = 0;
    mapId = 0;
    // The verdict counts only for the attempt still running. A finish after the job was claimed
    // again changes no row and is reported as Stale, with nothing else written.
    if (!s.run("UPDATE jobs SET state = $3, reason = $4, frames = $5, finished = {now}, lease_until = NULL"
               " WHERE id = $1 AND attempt = $2 AND state = 'running'",
               {sqlInt(job.id), sqlInt(job.attempt), sqlText(verdict.ok ? "listed" : "dropped"),
                sqlText(verdict.reason), sqlInt(verdict.frames)},
               &changed))
      return false;
    stale = changed != 1;
    if (stale) return true;
    // The address is charged the larger of work and frames, and charges older than a minute are
    // cleared; that minute is the window claimJob reads.
    if (!s.run("INSERT INTO plays(address, at, frames) VALUES($1, {now}, $2)",
               {sqlText(job.address), sqlInt(std::max(verdict.work, verdict.frames))}) ||
        !s.run("DELETE FROM plays WHERE at < {now} - 60000", {}) || !forgetDecidedJobs(s))
      return false;
    const auto drop = [&](const char* reason) {
      return s.run("UPDATE jobs SET state = 'dropped', reason = $2 WHERE id = $1", {sqlInt(job.id), sqlText(reason)});
    };
    // A refused job keeps its row and reason but loses its bytes.
    if (!verdict.ok) return s.run("DELETE FROM job_parts WHERE job_id = $1", {sqlInt(job.id)});
    switch (job.kind) {
      case JobKind::Game:
        // A listed game keeps its parts while its score survives the cut to ten; pruneScores frees
        // them otherwise.
        return s.run("INSERT INTO scores(name, score, created, job_id) VALUES($1, $2, {now} / 1000, $3)",
                     {sqlText(job.name), sqlInt(job.score), sqlInt(job.id)}) &&
               pruneScores(s) && offerRecords(s, job, verdict.records);
      case JobKind::Map: {
        // What is kept is in the maps row; the envelope goes.
        if (!s.run("DELETE FROM job_parts WHERE job_id = $1", {sqlInt(job.id)})) return false;
        // drop replaces the listed state just written with dropped and a reason.
        if (!verdict.map) return drop("the verdict named no map");
        const PublishedMapRow& m = *verdict.map;
        // One row per digest: a second proof of the same bytes names the first row.
        SqlRows rows;
        // For a digest already stored, the insert does nothing and the select finds the earlier
        // row, so a second proof of the same bytes publishes under the first id.
        if (!s.run("INSERT INTO maps(digest, title, author, hint, bytes, proof, address, job_id, created)"
                   " VALUES($1, $2, $3, $4, $5, $6, $7, $8, {now}) ON CONFLICT(digest) DO NOTHING",
                   {sqlText(m.digest), sqlText(m.title), sqlText(m.author), sqlText(m.hint), sqlBlob(m.map),
                    sqlBlob(m.proof), sqlText(job.address), sqlInt(job.id)}) ||
            !s.run("SELECT id, hidden FROM maps WHERE digest = $1", {sqlText(m.digest)}, &rows) || rows.empty())
          return false;
        // A withdrawn map stays withdrawn: the job is dropped instead.
        if (rows[0].integer(1) != 0) return drop("the host withdrew this map");
        mapId = rows[0].integer(0);
        return s.run("UPDATE jobs SET map_id = $2 WHERE id = $1", {sqlInt(job.id), sqlInt(mapId)});
      }
      case JobKind::Run: {
        if (!s.run("DELETE FROM job_parts WHERE job_id = $1", {sqlInt(job.id)})) return false;
        int64_t played = 0;
        // The fourth argument receives the changed-row count; a hidden or missing map changes no
        // row.
        if (!s.run("UPDATE maps SET plays = plays + 1 WHERE id = $1 AND hidden = 0", {sqlInt(job.mapId)}, nullptr,
                   &played))
          return false;
        if (played != 1) return drop("no such map");
        // A run with no record candidate is still listed, once counted as a play.
        return !verdict.mapRun || offerMapRecords(s, job, *verdict.mapRun);
      }
    }
    return false;
  });
  // Only a committed, current verdict reports a published map id; otherwise 0 is reported.
  if (publishedMapId) *publishedMapId = ok && !stale ? mapId : 0;
  if (!ok) return Finish::Failed;
  // The decided upload's parts are gone (or a listed one pushed another's out).
  if (!stale) reclaimSpace();
  // Space is reclaimed after the commit, outside the verdict's gate, and only for a current
  // verdict.
  return stale ? Finish::Stale : Finish::Done;
}

std::optional<JobState> ScoreStore::jobState(int64_t id) {
  std::optional<JobState> state;
  read("job", [&](SqlSession& s) {
    SqlRows rows;
    if (!s.run("SELECT state, reason, kind, map_id FROM jobs WHERE id = $1", {sqlInt(id)}, &rows)) return false;
    if (rows.empty()) return true;
    const std::string& st = rows[0].text(0);
    // storing, queued and running all read as pending, and a listed map job reads as "published"
    // followed by its map id.
    state = JobState{st == "listed" || st == "dropped" ? st : "pending", rows[0].text(1)};
    if (st == "listed" && rows[0].text(2) == "map") state->state = "published " + rows[0].text(3);
    return true;
  });
  return state;
}

int64_t ScoreStore::openJobs() {
  // -1 stands for a failed read.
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
    // Rows come out in kRecordKinds' order, score, clicks, time, whatever order the store returned
    // them in.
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
    // Nothing when the job is not listed or its parts were freed, so a size is given only for a
    // bundle that can be served.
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
  // This read runs on the bulk pool, passed as read's third argument.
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

std::optional<MapInfo> ScoreStore::findMapByDigest(const std::string& digest) {
  std::optional<MapInfo> map;
  read("map by digest", [&](SqlSession& s) {
    SqlRows rows;
    if (!s.run(std::string(kMapColumns) + "WHERE m.digest = $1", {sqlText(digest)}, &rows)) return false;
    if (!rows.empty()) map = mapInfoOf(rows[0]);
    return true;
  });
  return map;
}

bool ScoreStore::mapList(MapOrder order, int64_t offset, int64_t limit, std::vector<MapInfo>& rows, int64_t& total,
                         MapShown shown) {
  // Public lists only visible maps; the other value lists only hidden ones.
  const std::string where = shown == MapShown::Public ? "WHERE m.hidden = 0 " : "WHERE m.hidden <> 0 ";
  // Ties (the same time or plays) newest first, so that pages never overlap.
  const std::string sql = std::string(kMapColumns) + where +
                          (order == MapOrder::Newest ? "ORDER BY m.created DESC, m.id DESC"
                                                     : "ORDER BY m.plays DESC, m.id DESC") +
                          " LIMIT $1 OFFSET $2";
  return read("map list", [&](SqlSession& s) {
    SqlRows found, count;
    // A negative limit or offset is clamped to 0. The count uses the same filter, so total covers
    // all pages.
    if (!s.run(sql, {sqlInt(std::max<int64_t>(limit, 0)), sqlInt(std::max<int64_t>(offset, 0))}, &found) ||
        !s.run(std::string("SELECT COUNT(*) FROM maps m ") + where, {}, &count) || count.empty())
      return false;
    rows.clear();
    for (const SqlRow& r : found) rows.push_back(mapInfoOf(r));
    total = count[0].integer(0);
    return true;
  });
}

std::optional<MapInfo> ScoreStore::publishedMap(int64_t id, bool withHidden) {
  std::optional<MapInfo> map;
  read("map", [&](SqlSession& s) {
    SqlRows rows;
    if (!s.run(std::string(kMapColumns) + "WHERE m.id = $1" + (withHidden ? "" : " AND m.hidden = 0"), {sqlInt(id)},
               &rows))
      return false;
    if (!rows.empty()) map = mapInfoOf(rows[0]);
    return true;
  });
  return map;
}

namespace {
// One value of a public map's row (or of a run of one), nothing when there is none.
template <class Read>
std::optional<std::string> firstValue(Read&& read, const char* what, const std::string& sql, int64_t id) {
  // Nothing when the query failed, found no row, or found a null value.
  std::optional<std::string> value;
  read(what, [&](SqlSession& s) {
    SqlRows rows;
    if (!s.run(sql, {sqlInt(id)}, &rows)) return false;
    if (!rows.empty() && !rows[0].null(0)) value = std::move(*rows[0].columns[0]);
    return true;
  });
  return value;
}

std::optional<std::vector<uint8_t>> asBytes(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  return std::vector<uint8_t>(text->begin(), text->end());
}

std::optional<int64_t> asNumber(const std::optional<std::string>& text) {
  int64_t n = 0;
  // A text that does not start with a number gives nothing.
  if (!text || std::from_chars(text->data(), text->data() + text->size(), n).ec != std::errc()) return std::nullopt;
  return n;
}
}  // namespace

std::optional<std::vector<uint8_t>> ScoreStore::mapFile(int64_t id) {
  // The lambda forwards to the member template read, which cannot be passed as it stands.
  return asBytes(firstValue([&](auto... a) { return read(a...); }, "map file",
                            "SELECT bytes FROM maps WHERE id = $1 AND hidden = 0", id));
}

std::optional<std::vector<uint8_t>> ScoreStore::mapProof(int64_t id) {
  return asBytes(firstValue([&](auto... a) { return read(a...); }, "map proof",
                            "SELECT proof FROM maps WHERE id = $1 AND hidden = 0", id));
}

std::optional<int64_t> ScoreStore::mapProofSize(int64_t id) {
  return asNumber(firstValue([&](auto... a) { return read(a...); }, "map proof size",
                             "SELECT length(proof) FROM maps WHERE id = $1 AND hidden = 0", id));
}

std::optional<std::vector<uint8_t>> ScoreStore::mapRun(int64_t runId) {
  return asBytes(firstValue([&](auto... a) { return read(a...); }, "map run",
                            "SELECT r.bytes FROM map_runs r JOIN maps m ON m.id = r.map_id"
                            " WHERE r.id = $1 AND m.hidden = 0",
                            runId));
}

std::optional<int64_t> ScoreStore::mapRunSize(int64_t runId) {
  return asNumber(firstValue([&](auto... a) { return read(a...); }, "map run size",
                             "SELECT length(r.bytes) FROM map_runs r JOIN maps m ON m.id = r.map_id"
                             " WHERE r.id = $1 AND m.hidden = 0",
                             runId));
}

bool ScoreStore::mapRecords(int64_t id, std::vector<LevelRecord>& records) {
  return read("map records", [&](SqlSession& s) {
    SqlRows rows;
    if (!s.run("SELECT r.kind, r.name, r.value, r.run_id, r.set_at FROM map_records r JOIN maps m ON m.id = r.map_id"
               " WHERE r.map_id = $1 AND m.hidden = 0",
               {sqlInt(id)}, &rows))
      return false;
    records.clear();
    for (const RecordKind& kind : kRecordKinds)
      for (const SqlRow& r : rows)
        if (r.text(0) == kind.name) records.push_back({0, r.text(0), r.text(1), r.integer(2), r.integer(3), r.integer(4)});
    return true;
  });
}

bool ScoreStore::setMapHidden(int64_t id, bool hidden, bool* failed) {
  int64_t found = 0;
  // The count is read in the same transaction as the update, so found tells whether the id
  // existed.
  const bool ok = transaction("hide map", [&](SqlSession& s) {
    SqlRows rows;
    if (!s.run("SELECT COUNT(*) FROM maps WHERE id = $1", {sqlInt(id)}, &rows) || rows.empty()) return false;
    found = rows[0].integer(0);
    return s.run("UPDATE maps SET hidden = $2 WHERE id = $1", {sqlInt(id), sqlInt(hidden ? 1 : 0)});
  });
  if (failed) *failed = !ok;
  // True only when the map exists and the change committed; failed tells a store failure apart
  // from an unknown id.
  return ok && found == 1;
}

}  // namespace server

#pragma once
// Everything the web host keeps, in SQLite (--db FILE) or PostgreSQL (--db URI), behind
// one class: the top ten, scores waiting for their replays, verification jobs, and the
// per-level records with their replays. All logic and SQL live here; the two databases
// differ only in the driver below (sql_driver.h). Each change is one transaction, so any
// number of hosts and workers may share one PostgreSQL database.
//
// The top ten: every accepted score is stored, only the best ten stay, best first and
// earlier submissions first among equal scores.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sql_driver.h"

namespace server {

struct ScoreRow {
  std::string name;
  int32_t score = 0;
};

// A row of the top ten with how it got there: proved by the replays of job jobId
// (verified), or listed by a host that does not verify.
struct BoardRow {
  std::string name;
  int32_t score = 0;
  bool verified = false;
  int64_t jobId = 0;
  int64_t created = 0;  // when it was listed, seconds since 1970; 0 when not known
};

// A submitted score not yet decided: waiting for its replays (jobId 0) or for, or in, its
// verification.
struct PendingScore {
  std::string name;
  int32_t score = 0;
  int64_t jobId = 0;
};

// A score that stopped waiting, and why (for the host's output).
struct DroppedScore {
  std::string name;
  int32_t score = 0;
  std::string reason;
};

// What a job holds: a campaign game's replays (its score waits for them), a map
// published with its proof, or a player's run on a published map.
enum class JobKind { Game, Map, Run };
const char* jobKindName(JobKind kind);  // "game", "map", "run"

// A verification job as a worker holds it. attempt fences the finish: a worker whose
// lease ran out and whose job was handed out again cannot finish it any more.
struct VerifyJob {
  int64_t id = 0;
  int64_t attempt = 0;
  JobKind kind = JobKind::Game;
  std::string name;  // a map job's is empty
  int32_t score = 0;  // a run's level score; a map job's is 0
  std::string address;
  std::vector<uint8_t> bundle;  // the upload: a game's replays, a map's envelope, a run's replay
  int64_t mapId = 0;  // a run job's map
  std::vector<uint8_t> mapBytes;  // a run job's map file, as published (empty if it is gone)
};

// A won campaign level of a verified game, a candidate for that level's records.
struct RecordCandidate {
  int level = 0;
  int64_t levelScore = 0;  // the score the level added
  int64_t clicks = 0;
  int64_t timeMs = 0;  // from the level's start to its end, on the game's clock
  std::span<const uint8_t> replay;  // the run's replay file
};

// A proved map, as a map job's verdict publishes it. The spans point into what the
// worker holds until finishJob returns.
struct PublishedMapRow {
  std::string digest;  // SHA-1 of the map file, 40 lower hex
  std::string title, author, hint;
  std::span<const uint8_t> map;  // the map file, byte for byte
  std::span<const uint8_t> proof;  // the winning replay
};

struct JobVerdict {
  bool ok = false;
  std::string reason;  // why the game was dropped
  int64_t frames = 0;  // frames played to decide
  std::vector<RecordCandidate> records;
  // What deciding cost, in frames: the frames played plus what the replays and the bytes
  // inflated cost beside them; counted against the address's frames per minute.
  int64_t work = 0;
  // A map job proved: the row to publish (needed when ok).
  std::optional<PublishedMapRow> map;
  // A run job proved: its candidate for the map's records (level is not used).
  std::optional<RecordCandidate> mapRun;
};

// A published map as the pages and the maps command read it (never its bytes).
struct MapInfo {
  int64_t id = 0;
  std::string digest, title, author, hint;
  int64_t bytes = 0;  // the map file's size
  int64_t plays = 0;  // verified won runs
  std::optional<int64_t> bestScore;  // the map's score record
  int64_t createdMs = 0;  // when it was published, milliseconds since 1970
  bool hidden = false;
  int64_t jobId = 0;  // the job that proved it; 0 when not known
};

enum class MapOrder { Newest, Plays };
// Which maps a listing shows: the public ones (everybody), or the hidden ones (the operator).
enum class MapShown { Public, Hidden };

// A level's record of one kind: "score" (the most the level added), "clicks" (the
// fewest), "time" (the shortest, in ms); the first to set a value keeps it on a tie.
struct LevelRecord {
  int level = 0;
  std::string kind;
  std::string name;
  int64_t value = 0;
  int64_t replayId = 0;
  int64_t setAtMs = 0;  // milliseconds since 1970
};

// What /verify.php answers: "pending", "listed" or "dropped" with the reason; for a
// map job "published N" (N the map's id) instead of "listed".
struct JobState {
  std::string state;
  std::string reason;
};

// How long a score waits for its replays, and how many may wait: per address (over it,
// that address's oldest waiting score goes) and in all (over it, the oldest of the
// address that has the most goes, so one address cannot push out another's).
inline constexpr std::chrono::seconds kReplayWait{120};
inline constexpr int64_t kMaxWaitingPerAddress = 20;
inline constexpr int64_t kMaxWaitingScores = 1000;
// The page / lists at most this many of the scores waiting to be decided, the best first.
inline constexpr int64_t kMaxListedWaiting = 50;

// Uploads waiting to be verified (stored, queued or being played), per address and in
// all, by number and by bytes: an upload past a bound is refused (the address's: 429,
// everybody's: 503) and its score keeps waiting, so the game may send it again later.
inline constexpr int64_t kMaxOpenJobsPerAddress = 4;
inline constexpr int64_t kMaxOpenJobBytesPerAddress = int64_t(48) << 20;
inline constexpr int64_t kMaxOpenJobs = 64;
inline constexpr int64_t kMaxOpenJobBytes = int64_t(256) << 20;
// A decided job is kept this long for /verify.php, and at most this many of them, unless
// its score is listed (its bundle is the run the pages show).
inline constexpr std::chrono::minutes kDecidedJobRetention{10};
inline constexpr int64_t kMaxDecidedJobs = 10000;

// Which bound refused an upload.
enum class QueueLimit { None, Address, All };

class ScoreStore {
 public:
  // The schema this program writes; a database with a newer one is refused.
  static constexpr int kSchemaVersion = 4;

  // The SQL that makes schema version from version - 1 (1..kSchemaVersion), before the
  // dialect's words are put in; tests build stores of older versions with it.
  static const char* schemaStep(int version);

  ScoreStore() = default;
  ScoreStore(const ScoreStore&) = delete;
  ScoreStore& operator=(const ScoreStore&) = delete;

  // Opens an SQLite file or a PostgreSQL URI, with at most `connections` connections,
  // and creates or upgrades the schema.
  bool open(const std::string& db, std::string& error, size_t connections = 4);
  // Opens without touching the schema (migration reads a store as it is); version() tells it.
  bool openAsIs(const std::string& db, std::string& error);
  int version() const { return version_; }
  SqlDialect dialect() const { return dialect_; }
  SqlPool& pool() { return *pool_; }

  // The top ten, best first. False when the store cannot be read.
  bool topTen(std::vector<ScoreRow>& rows);
  // The top ten with its verified state, and the scores that wait to be decided.
  bool topTenBoard(std::vector<BoardRow>& rows);
  bool pendingScores(std::vector<PendingScore>& scores);
  // Lists a score at once (a host without --verify). One transaction.
  bool add(const std::string& name, int32_t score);

  // A submission under --verify waits for its replays; scores that stopped waiting
  // (expired, or pushed out by the limits) are added to dropped.
  bool holdPending(const std::string& name, int32_t score, const std::string& address,
                   std::vector<DroppedScore>& dropped);
  // The waiting score of name, score and address becomes a verification job holding the
  // bundle: its id, 0 when no such score waits or a bound on open jobs refuses it (then
  // limit tells which, and the score keeps waiting), -1 when the store failed.
  int64_t enqueueJob(const std::string& name, int32_t score, const std::string& address,
                     std::span<const uint8_t> bundle, std::vector<DroppedScore>& dropped,
                     QueueLimit* limit = nullptr);

  // A map upload (the publishing envelope) or a run on published map mapId becomes a job
  // at once, under the same bounds on open jobs as enqueueJob: its id, 0 when a bound
  // refuses it (limit tells which), -1 when the store failed. No score waits for them.
  int64_t enqueueMapJob(const std::string& address, std::span<const uint8_t> bytes, QueueLimit* limit = nullptr);
  int64_t enqueueRunJob(const std::string& name, int32_t score, int64_t mapId, const std::string& address,
                        std::span<const uint8_t> bytes, QueueLimit* limit = nullptr);

  // Takes the next job for a worker: queued, or running with its lease run out; of an
  // address with no job running and fewer than framesPerMinute frames played in the last
  // minute; the address with the fewest frames played first, then the oldest job.
  // Nothing when no job may be taken now; false from ok when the store failed.
  std::optional<VerifyJob> claimJob(const std::string& worker, std::chrono::milliseconds lease,
                                    int64_t framesPerMinute, bool& ok);
  // Keeps the lease of a job being played; false when the job is no longer this attempt's.
  bool renewLease(const VerifyJob& job, std::chrono::milliseconds lease);
  enum class Finish { Done, Stale, Failed };
  // Records the verdict: a proved score is listed and its level runs are offered as
  // records, all in one transaction; Stale when the job was handed out again meanwhile.
  // A proved map is published once per digest: publishedMapId (when given) gets the new
  // row's id, or the id of the row of the same digest already there (0 when none, or
  // when that one is hidden: then the job is dropped, "the host withdrew this map"). A
  // proved run adds a play to its map and is offered as the map's records; a run on a
  // map hidden meanwhile is dropped ("no such map").
  Finish finishJob(const VerifyJob& job, const JobVerdict& verdict, int64_t* publishedMapId = nullptr);
  std::optional<JobState> jobState(int64_t id);
  // SQLite: gives the pages that decided uploads freed back to the system (the file
  // shrinks once no reader holds the log's older pages); any thread, any time.
  void reclaimSpace();
  // Jobs not decided yet (queued or running).
  int64_t openJobs();

  // A level's records ("score", "clicks", "time", those that exist), and a kept replay.
  bool levelRecords(int level, std::vector<LevelRecord>& records);
  std::optional<std::vector<uint8_t>> replay(int64_t id);
  // The bundle that proved a listed score is kept while the score is listed. Its size, or
  // a kept replay's, without reading it; nothing when it is not kept (or the store failed).
  std::optional<int64_t> listedBundleSize(int64_t jobId);
  std::optional<int64_t> replaySize(int64_t id);
  // Part seq of a listed bundle (the bundle is kept in parts of kJobPartBytes).
  std::optional<std::string> listedBundlePart(int64_t jobId, int64_t seq);
  static constexpr size_t kJobPartBytes = 256 * 1024;

  // Published maps. Every read but findMapByDigest and the operator's (publishedMap with
  // withHidden, mapList of MapShown::Hidden) treats a hidden map as one that is not there.
  // Nothing from a read means none (or the store failed: the reason goes to stderr).
  // The map of a digest, hidden or not (hidden tells), so that publishing it again can be
  // answered "published N" or "withdrawn" without a job.
  std::optional<MapInfo> findMapByDigest(const std::string& digest);
  // One page of maps: rows from offset, at most limit of them; total of all shown.
  bool mapList(MapOrder order, int64_t offset, int64_t limit, std::vector<MapInfo>& rows, int64_t& total,
               MapShown shown = MapShown::Public);
  std::optional<MapInfo> publishedMap(int64_t id, bool withHidden = false);
  std::optional<std::vector<uint8_t>> mapFile(int64_t id);
  std::optional<std::vector<uint8_t>> mapProof(int64_t id);
  std::optional<int64_t> mapProofSize(int64_t id);
  // A map's records ("score", "clicks", "time", those that exist); replayId is the run's id
  // (mapRun), level is 0. Empty for a hidden or unknown map; false when the store failed.
  bool mapRecords(int64_t id, std::vector<LevelRecord>& records);
  // A kept run of a map's records, and its size without reading it.
  std::optional<std::vector<uint8_t>> mapRun(int64_t runId);
  std::optional<int64_t> mapRunSize(int64_t runId);
  // The operator hides a map (or shows it again); false when there is no such map or the
  // store failed (failed tells which).
  bool setMapHidden(int64_t id, bool hidden, bool* failed = nullptr);

 private:
  bool connect(const std::string& db, std::string& error, size_t connections, bool readOnly = false);
  bool setUpSchema(std::string& error);
  // SQLite: freed pages can go back to the system (incremental auto-vacuum, set up at open).
  bool useIncrementalVacuum(std::string& error);
  // A map or run job, no score waiting for it.
  int64_t enqueueOtherJob(JobKind kind, const std::string& name, int32_t score, int64_t mapId,
                          const std::string& address, std::span<const uint8_t> bytes, QueueLimit* limit);
  // Writes a new job's upload in parts and queues it: id, or -1 (the job is dropped).
  int64_t storeJobParts(int64_t id, std::span<const uint8_t> bytes);
  // Runs body in a write transaction, again when the database asks for it (deadlock,
  // serialization failure, busy). False when it fails for good; the reason goes to stderr.
  // A game's own writes (a put) are urgent: on SQLite, whose one writer the bulk work of
  // uploads and verdicts otherwise holds again and again while the put's busy handler
  // sleeps, they go next, behind at most the write under way.
  template <class Body>
  bool transaction(const char* what, Body&& body, bool urgent = false);
  template <class Body>
  bool read(const char* what, Body&& body, SqlPool* pool = nullptr);

  // This process's writers to SQLite, one at a time, urgent ones first.
  struct WriteGate {
    std::mutex m;
    std::condition_variable free;
    bool busy = false;
    int urgentWaiting = 0;
  };
  WriteGate gate_;
  std::unique_ptr<SqlPool> pool_;
  // Connections of their own for the parts of kept runs, so that many of them being sent
  // never hold the connections the game's requests and the workers need.
  std::unique_ptr<SqlPool> bulkPool_;
  SqlDialect dialect_ = SqlDialect::Sqlite;
  int version_ = 0;
};

}  // namespace server

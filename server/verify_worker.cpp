/*
 * Takes verification jobs from the score store and decides them. A worker claims a job under a
 * lease, then plays its uploaded bundle through the matching check (campaign game, published map,
 * or run on a map). While it plays, a LeaseKeeper thread renews the lease, and afterwards the
 * verdict is stored. VerifyWorkers runs this loop on several threads, which sleep on a condition
 * variable between polls and can be woken early by wake(). runVerifyWorkerCommand is the
 * standalone process: it blocks the stop signals before any thread starts, parses options, opens
 * the store, and runs workers until SIGINT or SIGTERM.
 */
#include "verify_worker.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include "levelfiles/dpack.h"
#include "replay_check.h"
#include "score_store.h"

namespace server {
namespace {

// Prints one verdict line for a job, adding the reason after a colon when there is one.
void say(const char* verdict, const VerifyJob& job, const std::string& reason = {}) {
  if (reason.empty())
    std::printf("%s %s %d\n", verdict, job.name.c_str(), job.score);
  else
    std::printf("%s %s %d: %s\n", verdict, job.name.c_str(), job.score, reason.c_str());
  std::fflush(stdout);
}

// Renews a job's lease while the game is played, on a thread of its own.
class LeaseKeeper {
 public:
  // The thread starts here and wakes every third of the lease to renew it; a 10 s lease is renewed
  // about every 3.3 s. store and job are held by reference and must outlive the keeper.
  LeaseKeeper(ScoreStore& store, const VerifyJob& job, std::chrono::milliseconds lease)
      : thread_([this, &store, &job, lease] {
          std::unique_lock lock(mutex_);
          while (!done_) {
            // With the predicate, wait_for returns true once done_ is set, which ends the loop
            // without another renewal; a timeout leads to a renewal.
            if (done_cv_.wait_for(lock, lease / 3, [this] { return done_; })) break;
            // The lock is released around the store call, so the destructor can set done_ without
            // waiting for the renewal to finish.
            lock.unlock();
            store.renewLease(job, lease);
            lock.lock();
          }
        }) {}
  // done_ is set under the lock before the notify, so the thread cannot miss it between its check
  // and its wait. The join means renewal has stopped before the caller stores its verdict.
  ~LeaseKeeper() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  // Declared last, so the mutex, condition variable and flag it uses are constructed before the
  // thread starts.
  std::thread thread_;
};

}  // namespace

std::string workerName() {
  // The buffer is zero-filled and one byte is held back, so the name stays terminated even if
  // gethostname truncates it.
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  return std::string(host) + ":" + std::to_string(getpid());
}

namespace {

// A line of the host's output beside the request lines.
void line(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

// Stores a verdict; what became of it, for the caller's line (nothing when another
// worker decides the job now, or the store failed: the job is played again then).
bool finish(ScoreStore& store, const VerifyJob& job, const JobVerdict& result, int64_t* mapId = nullptr) {
  switch (store.finishJob(job, result, mapId)) {
    case ScoreStore::Finish::Done:
      return true;
    case ScoreStore::Finish::Stale:
      // Its lease ran out and another worker has it now; that one decides.
      return false;
    case ScoreStore::Finish::Failed:
      std::fprintf(stderr, "korvana-server: the verdict on job %lld could not be stored\n",
                   static_cast<long long>(job.id));
      return false;
  }
  // Reached only for a value outside the three enumerators.
  return false;
}

void verifyGame(ScoreStore& store, const WorkerSettings& settings, const VerifyJob& job) {
  say("playing", job, "job " + std::to_string(job.id) + ", attempt " + std::to_string(job.attempt));
  GameVerdict verdict;
  {
    // The keeper lives only for the check, so renewal stops before finishJob runs.
    LeaseKeeper keeper(store, job, settings.lease);
    verdict = checkCampaignGame(job.bundle, settings.campaign, job.score);
  }
  JobVerdict result;
  result.ok = verdict.ok;
  result.reason = verdict.reason;
  result.frames = int64_t(verdict.frames);
  result.work = checkWork(verdict);
  // Each level won is copied as a record with its level, score, clicks, time and file.
  for (const WonLevel& w : verdict.won) result.records.push_back({w.level, w.levelScore, w.clicks, w.timeMs, w.file});
  // Nothing is printed when another worker now holds the job or storing failed.
  if (!finish(store, job, result)) return;
  if (verdict.ok) say("verified", job);
  else say("dropped", job, verdict.reason);
}

// A reason of several lines on one line of the output.
std::string oneLine(std::string text) {
  // A reason such as "a\nb" prints as "a;b".
  for (char& c : text)
    if (c == '\n') c = ';';
  return text;
}

void verifyMap(ScoreStore& store, const WorkerSettings& settings, const VerifyJob& job) {
  line("playing map job " + std::to_string(job.id) + ", attempt " + std::to_string(job.attempt));
  MapVerdict verdict;
  {
    LeaseKeeper keeper(store, job, settings.lease);
    CheckBudget budget;
    verdict = checkMapUpload(job.bundle, budget);
  }
  JobVerdict result;
  result.ok = verdict.ok;
  result.reason = verdict.reason;
  result.frames = int64_t(verdict.frames);
  result.work = checkWork(verdict);
  // Only a proved map carries a row to publish; finish writes the id the store gives it into
  // mapId.
  if (verdict.ok)
    result.map = PublishedMapRow{verdict.digest, verdict.meta.title, verdict.meta.author, verdict.meta.hint,
                                 verdict.map, verdict.proof};
  int64_t mapId = 0;
  if (!finish(store, job, result, &mapId)) return;
  // A proved map that got no id was not published, and is reported as withdrawn.
  if (verdict.ok && mapId > 0) line("published map " + std::to_string(mapId));
  else line("dropped map: " + oneLine(verdict.ok ? "the host withdrew this map" : verdict.reason));
}

void verifyRun(ScoreStore& store, const WorkerSettings& settings, const VerifyJob& job) {
  const std::string which = job.name + " on map " + std::to_string(job.mapId);
  line("playing run " + which + ", job " + std::to_string(job.id) + ", attempt " + std::to_string(job.attempt));
  MapRunVerdict verdict;
  {
    LeaseKeeper keeper(store, job, settings.lease);
    CheckBudget budget;
    verdict = checkMapRun(job.bundle, job.mapBytes, budget);
  }
  JobVerdict result;
  result.ok = verdict.ok;
  result.reason = verdict.reason;
  result.frames = int64_t(verdict.frames);
  result.work = checkWork(verdict);
  // Only a proved run carries a record candidate, and the job's bundle goes with it.
  if (verdict.ok) result.mapRun = RecordCandidate{0, verdict.levelScore, verdict.clicks, verdict.timeMs, job.bundle};
  if (!finish(store, job, result)) return;
  // A proved run on a map hidden meanwhile is dropped by the store.
  const std::optional<JobState> state = verdict.ok ? store.jobState(job.id) : std::nullopt;
  // The stored state picks the line: listed means the run counts. Otherwise the line shows the
  // stored reason, or "storage failed" when the state could not be read.
  if (verdict.ok && state && state->state == "listed")
    line("listed run " + which + ": " + std::to_string(verdict.levelScore));
  else
    line("dropped run " + which + ": " + oneLine(verdict.ok ? (state ? state->reason : "storage failed") : verdict.reason));
}

}  // namespace

bool verifyOneJob(ScoreStore& store, const WorkerSettings& settings) {
  bool ok = true;
  // Any empty claim returns false, whether the queue was empty or the store failed. The
  // frames-per-minute bound goes to the store with the claim.
  std::optional<VerifyJob> job = store.claimJob(settings.name, settings.lease, settings.framesPerMinute, ok);
  if (!job) return false;
  switch (job->kind) {
    case JobKind::Game:
      verifyGame(store, settings, *job);
      break;
    case JobKind::Map:
      verifyMap(store, settings, *job);
      break;
    case JobKind::Run:
      verifyRun(store, settings, *job);
      break;
  }
  // A game's replays may have taken many megabytes; give them back to the system.
  job.reset();
  // job.reset comes first, so the bundle's memory is already free when malloc_trim hands it back.
  malloc_trim(0);
  return true;
}

VerifyWorkers::VerifyWorkers(ScoreStore& store, WorkerSettings settings, int count)
    : store_(store), settings_(std::move(settings)) {
  // Threads start in the body, after every member, including the mutex and condition variable, is
  // constructed.
  for (int i = 0; i < count; ++i) threads_.emplace_back([this, i] { loop(i); });
}

VerifyWorkers::~VerifyWorkers() { stop(); }

// A counter rather than a flag lets each idle thread compare against the value it read before its
// last claim, so a job queued during a claim is not missed.
void VerifyWorkers::wake() {
  {
    std::lock_guard lock(mutex_);
    ++wakes_;
  }
  wakeUp_.notify_one();
}

// joinable() skips threads already joined, so the destructor's call after an explicit stop does
// nothing more.
void VerifyWorkers::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wakeUp_.notify_all();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}

void VerifyWorkers::loop(int index) {
  // Below the threads that answer requests: a game being checked takes the processor
  // only when they do not need it.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
  WorkerSettings mine = settings_;
  // Each thread's name gets its index, for example host:1234/0, so the store can tell the threads
  // apart.
  mine.name = settings_.name + "/" + std::to_string(index);
  uint64_t seen = 0;
  // After a verdict the first idle polls give the freed pages back: readers may hold the
  // log's older pages for a moment.
  int reclaims = 0;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      // seen is read before the claim, so a wake that arrives during the claim makes the wait
      // below return at once.
      seen = wakes_;
    }
    if (verifyOneJob(store_, mine)) {
      // After a verdict, the next eight idle polls each call reclaimSpace; at the default 250 ms
      // poll that covers about two seconds.
      reclaims = 8;
      continue;
    }
    // The queue is empty: what the decided uploads held goes back, once readers let it.
    if (reclaims > 0) {
      --reclaims;
      store_.reclaimSpace();
    }
    std::unique_lock lock(mutex_);
    // Sleeps at most idlePoll unless a stop or a wake comes first.
    wakeUp_.wait_for(lock, mine.idlePoll, [&] { return stopping_ || wakes_ != seen; });
  }
}

namespace {
sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}
}  // namespace

void blockStopSignals() {
  const sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void waitForStopSignal() {
  const sigset_t set = stopSignals();
  int sig = 0;
  sigwait(&set, &sig);
}

// argv[1] is the subcommand, so options start at 2. An unknown option, a missing value, or a bad
// number clears db and ends parsing; then usage is printed and the exit status is 2. For example,
// --threads 0 and --threads 8x both lead there.
int runVerifyWorkerCommand(int argc, char** argv) {
  // Blocked first, so the worker threads started later inherit the mask.
  blockStopSignals();
  std::string db;
  WorkerSettings settings;
  settings.campaign = KORVANA_DEFAULT_CAMPAIGN;
  int threads = 1;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    char* end = nullptr;
    if (a == "--db" && i + 1 < argc) {
      db = argv[++i];
    } else if (a == "--campaign" && i + 1 < argc) {
      settings.campaign = argv[++i];
    } else if (a == "--threads" && i + 1 < argc) {
      threads = int(std::strtol(argv[++i], &end, 10));
      // threads must be between 1 and 64; setting i = argc ends the loop.
      if (*end || threads < 1 || threads > 64) db.clear(), i = argc;
    } else if (a == "--lease" && i + 1 < argc) {
      const long s = std::strtol(argv[++i], &end, 10);
      if (*end || s < 1 || s > 3600) db.clear(), i = argc;
      settings.lease = std::chrono::seconds(s);
    } else if (a == "--frames-per-minute" && i + 1 < argc) {
      settings.framesPerMinute = std::strtoll(argv[++i], &end, 10);
      if (*end || settings.framesPerMinute < 1) db.clear(), i = argc;
    } else {
      db.clear();
      break;
    }
  }
  if (db.empty()) {
    std::fprintf(stderr, "usage: korvana-server verify-worker --db FILE|URI [--campaign ARCHIVE] [--threads N]\n"
                         "                                    [--lease SECONDS] [--frames-per-minute N]\n");
    return 2;
  }
  if (levelfiles::countPackEntries(settings.campaign) <= 0) {
    std::fprintf(stderr, "korvana-server verify-worker: no campaign levels in %s\n", settings.campaign.c_str());
    return 1;
  }
  ScoreStore store;
  std::string error;
  if (!store.open(db, error, size_t(threads) * 2)) {
    std::fprintf(stderr, "korvana-server verify-worker: cannot open %s: %s\n", db.c_str(), error.c_str());
    return 1;
  }
  settings.name = workerName();
  std::printf("verify worker %s: %d thread%s\n", settings.name.c_str(), threads, threads == 1 ? "" : "s");
  std::fflush(stdout);
  // workers is declared after store, so it is destroyed first and its threads are joined while the
  // store still exists.
  VerifyWorkers workers(store, settings, threads);
  waitForStopSignal();
  workers.stop();
  return 0;
}

}  // namespace server

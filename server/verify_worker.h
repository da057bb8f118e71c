#pragma once
// Verification workers: they take jobs from the store, play the uploaded game through
// the core and record the verdict. The same loop runs as threads of a host
// (--verify-workers N) and as processes of their own (korvana-server verify-worker),
// on any machine that reaches the store.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace server {

class ScoreStore;

// What one client address may make the workers play per minute, by default: one whole
// request's worth (the most frames a request may carry).
inline constexpr int64_t kDefaultFramesPerMinute = int64_t(1) << 22;

struct WorkerSettings {
  std::filesystem::path campaign;
  // A job is the worker's while its lease lasts; the worker renews it while it plays, so
  // only a worker that died or lost the store loses its job, and then to another worker.
  std::chrono::milliseconds lease{10000};
  int64_t framesPerMinute = kDefaultFramesPerMinute;
  // How often an idle worker looks for jobs.
  std::chrono::milliseconds idlePoll{250};
  std::string name;  // the worker's name in the store: host, process, thread
};

// Takes one job, when there is one, and decides it. False when there was none to take
// (or the store failed).
bool verifyOneJob(ScoreStore& store, const WorkerSettings& settings);

// Worker threads; stop() (or the destructor) ends them after the jobs they are playing.
class VerifyWorkers {
 public:
  VerifyWorkers(ScoreStore& store, WorkerSettings settings, int count);
  ~VerifyWorkers();
  VerifyWorkers(const VerifyWorkers&) = delete;
  VerifyWorkers& operator=(const VerifyWorkers&) = delete;

  // A job was queued: an idle worker looks at once instead of at its next poll.
  void wake();
  void stop();

 private:
  void loop(int index);

  ScoreStore& store_;
  WorkerSettings settings_;
  std::mutex mutex_;
  std::condition_variable wakeUp_;
  uint64_t wakes_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// A worker name unique among the machines: host name and process id.
std::string workerName();

// Blocks SIGINT and SIGTERM in the calling thread and the threads it starts after, for a
// command that waits for them with waitForStopSignal.
void blockStopSignals();
// Blocks the calling thread until SIGINT or SIGTERM arrives (both blocked before).
void waitForStopSignal();

// korvana-server verify-worker: the worker loop in a process of its own until SIGINT or
// SIGTERM. Exit status 0 when stopped, 1 when the store or the campaign cannot be opened.
int runVerifyWorkerCommand(int argc, char** argv);

}  // namespace server

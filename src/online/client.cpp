/*
 * Runs the online requests on one background thread, so the frame never waits on the network. Each
 * public Client call pushes a Job onto the shared queue under the mutex, starts the thread on
 * first use and wakes it. The worker takes jobs one at a time with the lock released; when the
 * queue is empty it asks the host for the verdicts of uploaded scores and map runs as each falls
 * due. Results travel back as ClientEvents with the worker's log text, both collected in State and
 * taken by poll().
 */
#include "online/client.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

#include "common/log.h"
#include "common/sha1.h"
#include "platform/http.h"
#include "protocol/web_host.h"

namespace online {

namespace {

using Clock = std::chrono::steady_clock;

// One queued request. Only the fields its kind reads are filled.
struct Job {
  enum class Kind { TopTen, Send, Update, MapList, MapFile, MapRun } kind = Kind::TopTen;
  std::string name;
  int32_t score = 0;
  std::vector<uint8_t> bundle;  // Send: the game's replays; MapRun: the run's replay
  std::string digest;           // MapRun: the published map's
  MapOrder order = MapOrder::Newest;
  // The page of the published-map list asked for by a MapList job.
  int page = 1;
  // The map a MapFile job downloads.
  PublishedMap map;
};

// A sent score, or run on a published map, whose verdict the host is asked for.
struct Watch {
  std::string name;
  int32_t score = 0;
  bool mapRun = false;
  std::string digest;
  // The host's number for the check, used in every verdict question.
  int64_t job = 0;
  // The time after which a still-pending verdict is reported as undecided.
  Clock::time_point deadline;
  // When this check is next due to be asked.
  Clock::time_point next;
  // Questions in a row that got no answer. Any other answer resets the count.
  int misses = 0;
};

}  // namespace

struct Client::State {
  explicit State(ClientSettings s) : settings(std::move(s)) {}

  // The worker's own copy, read without the lock because it never changes.
  const ClientSettings settings;

  // Shared between the frame and the worker, under mutex.
  std::mutex mutex;
  std::condition_variable wake;      // the worker waits for work on it
  std::condition_variable finished;  // stop() waits for the worker's end on it
  std::deque<Job> jobs;
  std::vector<ClientEvent> events;
  std::string logText;  // the worker's log lines not yet handed over
  bool stopping = false;
  // idle() reads this so that a job already taken off the queue still counts as work.
  bool working = false;  // a job or a verdict question under way
  bool done = false;     // the worker has ended
  // A copy of the watch count for idle(). The worker updates it under the lock each time a watch
  // is added or removed.
  size_t watching = 0;   // verdicts awaited
  // The HTTP layer watches this flag, so stop() can cut a running request short without taking the
  // mutex.
  std::atomic<bool> cancel{false};

  // The worker's own.
  common::Log log;
  HighscoreTable table;  // the list as the replies left it (a short reply keeps the tail)
  bool hostVerifies = false;
  std::vector<Watch> watches;
};

namespace {

using State = Client::State;

// Hands an event to the frame with the log lines written before it.
void emit(State& s, ClientEvent event) {
  // The log text is taken before locking because the log is the worker's own. Appending it
  // together with the event keeps the frame's log order matching the events.
  std::string text = s.log.takeText();
  std::lock_guard lock(s.mutex);
  s.logText += text;
  s.events.push_back(std::move(event));
}

void flushLog(State& s) {
  std::string text = s.log.takeText();
  if (text.empty()) return;
  std::lock_guard lock(s.mutex);
  s.logText += text;
}

// The list, parsed over what the last reply left; an event either way.
bool fetch(State& s) {
  ClientEvent e;
  e.kind = ClientEventKind::TopTen;
  // The download works on a copy, so a failed or partial reply leaves the kept list as it was. The
  // event still carries that kept list.
  HighscoreTable table = s.table;
  const bool loaded = downloadTopTen(table, s.settings.webHost, s.log, &s.hostVerifies);
  if (loaded) s.table = table;
  e.loaded = loaded;
  e.table = s.table;
  e.hostVerifies = s.hostVerifies;
  emit(s, std::move(e));
  return loaded;
}

bool listedInTable(const HighscoreTable& table, const std::string& name, int32_t score) {
  return std::any_of(table.entries.begin(), table.entries.end(), [&](const HighscoreEntry& entry) {
    // The stored name may fill its array without a terminator, so its length is bounded by the
    // array's size.
    return entry.score == score && name == std::string(entry.name, strnlen(entry.name, sizeof entry.name));
  });
}

// The scores kept while no host answered, oldest first; true when the host took any.
bool sendKept(State& s) {
  const QueueSent kept = sendScoreQueue(s.settings.queueFolder, s.settings.webHost, s.hostVerifies, s.log);
  // When the host neither took nor refused any kept score, no event is sent.
  if (kept.sent == 0 && kept.refused == 0) return false;
  if (kept.sent > 0) s.log.logLine("Sent %d kept score(s)", kept.sent);
  ClientEvent e;
  e.kind = ClientEventKind::KeptScoresSent;
  e.kept = kept;
  emit(s, std::move(e));
  return kept.sent > 0;
}

bool keep(State& s, const Job& job) {
  // The fourth field of the queued score is left empty.
  if (queueScore(s.settings.queueFolder, QueuedScore{job.name, job.score, job.bundle, {}})) {
    s.log.logLine("No connection: the score %s - %d is kept in %s and goes at the next contact", job.name.c_str(),
                  job.score, s.settings.queueFolder.string().c_str());
    return true;
  }
  s.log.logWarning("The unsent score could not be kept in %s", s.settings.queueFolder.string().c_str());
  return false;
}

void topTenJob(State& s) {
  // Every contact is a chance for the scores that found no host before; the list is
  // fetched again when they changed it.
  if (fetch(s) && sendKept(s)) fetch(s);
}

void sendJob(State& s, const Job& job) {
  const std::string& host = s.settings.webHost;
  ClientEvent sent;
  sent.kind = ClientEventKind::ScoreSent;
  sent.name = job.name;
  sent.score = job.score;
  // Older kept scores go first, so the host takes them in the order they were played.
  const QueueSent kept = sendScoreQueue(s.settings.queueFolder, host, s.hostVerifies, s.log);
  if (kept.sent > 0 || kept.refused > 0) {
    ClientEvent e;
    e.kind = ClientEventKind::KeptScoresSent;
    e.kept = kept;
    emit(s, std::move(e));
  }
  std::string player;
  // When sending the kept scores stopped early, the host is taken as unreachable. The new score is
  // then kept rather than tried.
  sent.send = kept.stopped ? SendResult::NoConnection : sendHighscore(job.score, job.name, player, host, s.log);
  if (sent.send == SendResult::NoConnection) sent.queued = keep(s, job);
  emit(s, sent);
  // The list again, which also tells whether the host verifies replays.
  fetch(s);
  // Replays follow only a score the host accepted, and not once stop() has asked for cancellation.
  if (sent.send != SendResult::Sent || s.cancel) return;

  ClientEvent replays = sent;
  replays.kind = ClientEventKind::ReplaysSent;
  // Only a host that checks replays takes them.
  if (!s.hostVerifies) {
    replays.replays = ReplaysResult::NotNeeded;
  } else if (job.bundle.empty()) {
    s.log.logWarning("Replays not sent: a run of this game was not recorded");
    replays.replays = ReplaysResult::NotRecorded;
  } else {
    const ReplayUpload upload = uploadReplaysForVerdict(job.bundle, job.score, job.name, host, s.log);
    // A reply with a check number means the replays await the host's verdict. Without one they
    // were simply accepted.
    replays.replays = !upload.sent ? ReplaysResult::Failed
                      : upload.job > 0 ? ReplaysResult::Verifying
                                       : ReplaysResult::Sent;
    if (upload.job > 0) {
      const Clock::time_point now = Clock::now();
      s.watches.push_back(Watch{job.name, job.score, false, {}, upload.job, now + s.settings.verifyPatience,
                                now + s.settings.verifyInterval, 0});
      std::lock_guard lock(s.mutex);
      // The count is published under the lock because idle() runs on the frame's thread.
      s.watching = s.watches.size();
    }
  }
  emit(s, std::move(replays));
}

void updateJob(State& s) {
  UpdateSettings settings;
  settings.webHost = s.settings.webHost;
  settings.gameDir = s.settings.gameDir;
  settings.key = s.settings.updateKey;
  ClientEvent e;
  e.kind = ClientEventKind::Update;
  e.update = online::checkForUpdate(settings, s.log);
  emit(s, std::move(e));
}

std::string failureText(const platform::HttpReply& reply) {
  switch (reply.result) {
    case platform::HttpResult::NoConnection: return "no connection";
    case platform::HttpResult::HttpError: return "the host answered " + std::to_string(reply.status);
    case platform::HttpResult::TooLarge: return "the reply was too long";
    default: return reply.error.empty() ? "the request failed" : reply.error;
  }
}

void mapListJob(State& s, const Job& job) {
  ClientEvent e;
  e.kind = ClientEventKind::MapList;
  // The reply is limited to kMaxMapListReplyBytes.
  const platform::HttpReply reply = platform::httpGet(mapListUrl(s.settings.webHost, job.order, job.page), kMaxMapListReplyBytes);
  if (reply.result != platform::HttpResult::Ok) {
    e.reason = failureText(reply);
  } else if (parseMapList(std::string_view(reinterpret_cast<const char*>(reply.body.data()), reply.body.size()), e.maps,
                          e.mapPages, e.reason)) {
    e.loaded = true;
    // A map counts as already here when its digest matches a file in the levels folder or in any
    // of the shipped level folders.
    std::vector<std::filesystem::path> folders{s.settings.levelsFolder};
    folders.insert(folders.end(), s.settings.shippedLevels.begin(), s.settings.shippedLevels.end());
    const std::vector<std::string> here = mapDigestsIn(folders);
    for (const PublishedMap& m : e.maps)
      e.mapHere.push_back(std::find(here.begin(), here.end(), m.digest) != here.end());
  } else {
    e.reason = "damaged list: " + e.reason;
  }
  if (e.loaded)
    s.log.logLine("Published maps: %d listed", int(e.maps.size()));
  else
    s.log.logWarning("Published maps not listed: %s", e.reason.c_str());
  emit(s, std::move(e));
}

void mapFileJob(State& s, const Job& job) {
  ClientEvent e;
  e.kind = ClientEventKind::MapFile;
  e.map = job.map;
  const PublishedMap& m = job.map;
  // A listed size below 1 or above kMaxPublishedMapFileBytes is refused before any download.
  if (m.bytes < 1 || m.bytes > kMaxPublishedMapFileBytes) {
    e.reason = "the map is too large";
  } else {
    // The listed size bounds the reply: a longer one is refused, not cut.
    const platform::HttpReply reply = platform::httpGet(mapFileUrl(s.settings.webHost, m), size_t(m.bytes));
    // A body longer than the listed size is reported as damage, like a size or digest mismatch.
    if (reply.result == platform::HttpResult::TooLarge) {
      e.reason = "the download was damaged";
    } else if (reply.result != platform::HttpResult::Ok) {
      e.reason = failureText(reply);
    } else if (int64_t(reply.body.size()) != m.bytes ||
               common::sha1Hex(reply.body.data(), reply.body.size()) != m.digest) {
      e.reason = "the download was damaged";
    } else {
      const SavedMap saved = saveDownloadedMap(s.settings.levelsFolder, m, reply.body, s.settings.shippedLevels);
      if (saved.ok) {
        e.savedMap = saved.path;
        e.mapReused = saved.reused;
        // Noting the digest is skipped when no file for it is set. A failure to note it is only
        // logged; the saved map stands.
        if (!s.settings.publishedMapsFile.empty() && !rememberPublishedDigest(s.settings.publishedMapsFile, m.digest))
          s.log.logWarning("The published map %lld is not noted in %s", static_cast<long long>(m.id),
                           s.settings.publishedMapsFile.string().c_str());
      } else {
        e.reason = saved.error;
      }
    }
  }
  // An empty saved path means failure, and the event's reason says why.
  if (e.savedMap.empty())
    s.log.logWarning("Published map %lld not saved: %s", static_cast<long long>(m.id), e.reason.c_str());
  else
    s.log.logLine("Published map %lld %s %s", static_cast<long long>(m.id), e.mapReused ? "is already" : "saved as",
                  e.savedMap.string().c_str());
  emit(s, std::move(e));
}

void mapRunJob(State& s, const Job& job) {
  ClientEvent e;
  e.kind = ClientEventKind::MapRunSent;
  e.mapRun = true;
  e.name = job.name;
  e.digest = job.digest;
  const platform::HttpReply reply =
      platform::httpPost(mapRunUploadUrl(s.settings.webHost, job.digest, job.name), job.bundle,
                         "application/octet-stream", 4096, replayUploadTimeoutMs(job.bundle.size()));
  switch (reply.result) {
    case platform::HttpResult::Ok: {
      e.send = SendResult::Sent;
      const std::string_view body(reinterpret_cast<const char*>(reply.body.data()), reply.body.size());
      // A run counts as sent even when the host names no check. In that case no verdict is awaited
      // and the reason says so.
      if (const int64_t id = uploadJob(body, reply.header("Location")); id > 0) {
        e.verifying = true;
        const Clock::time_point now = Clock::now();
        s.watches.push_back(Watch{job.name, 0, true, job.digest, id, now + s.settings.verifyPatience,
                                  now + s.settings.verifyInterval, 0});
        std::lock_guard lock(s.mutex);
        s.watching = s.watches.size();
      } else {
        e.reason = "the host named no check of it";
      }
      break;
    }
    case platform::HttpResult::HttpError:
      e.send = SendResult::Refused;
      e.reason = mapRunRefusalText(reply.status);
      break;
    case platform::HttpResult::NoConnection:
      e.send = SendResult::NoConnection;
      e.reason = "no connection";
      break;
    default:
      // A time-out or a broken transfer: the host may be back later.
      e.send = SendResult::NoConnection;
      e.reason = reply.error.empty() ? "no answer" : reply.error;
      break;
  }
  if (e.send == SendResult::Sent)
    s.log.logLine("Map run of %s on %s sent%s", job.name.c_str(), job.digest.c_str(),
                  e.verifying ? ": waiting for its check" : "");
  else
    s.log.logWarning("Map run of %s on %s not sent: %s", job.name.c_str(), job.digest.c_str(), e.reason.c_str());
  emit(s, std::move(e));
}

const char* verdictWord(Verdict v) {
  switch (v) {
    case Verdict::Listed: return "listed";
    case Verdict::Dropped: return "dropped";
    case Verdict::Undecided: return "not decided";
    case Verdict::Unknown: return "unknown";
  }
  // Reached only for a value outside the enumeration.
  return "";
}

// Asks the host about every awaited score that is due.
void askDue(State& s) {
  const Clock::time_point now = Clock::now();
  // The index moves forward by hand because decided watches are erased during the loop.
  for (size_t i = 0; i < s.watches.size();) {
    Watch& w = s.watches[i];
    if (w.next > now) {
      ++i;
      continue;
    }
    const VerifyAnswer answer = askVerdict(s.settings.webHost, w.job, s.log);
    const Clock::time_point after = Clock::now();
    ClientEvent e;
    e.kind = ClientEventKind::Verdict;
    e.name = w.name;
    e.score = w.score;
    e.mapRun = w.mapRun;
    e.digest = w.digest;
    bool decided = true;
    switch (answer.state) {
      case VerifyState::Listed: e.verdict = Verdict::Listed; break;
      case VerifyState::Dropped:
        e.verdict = Verdict::Dropped;
        e.reason = answer.reason;
        break;
      case VerifyState::Unknown: e.verdict = Verdict::Unknown; break;
      case VerifyState::Pending:
        e.verdict = Verdict::Undecided;
        // A pending check is asked again until its deadline passes. It is then reported as
        // undecided.
        decided = after >= w.deadline;
        break;
      case VerifyState::NoAnswer:
        e.verdict = Verdict::Undecided;
        e.reason = "no answer";
        // No answer ends the wait after verifyMisses misses in a row, or at the deadline,
        // whichever comes first.
        decided = ++w.misses >= s.settings.verifyMisses || after >= w.deadline;
        break;
    }
    if (answer.state != VerifyState::NoAnswer) w.misses = 0;
    // An undecided watch is asked again one interval after this answer, not after the old due
    // time.
    if (!decided) {
      w.next = after + s.settings.verifyInterval;
      ++i;
      continue;
    }
    if (w.mapRun) {
      s.log.logLine("Verification of %s's run on map %s: %s%s%s", w.name.c_str(), w.digest.c_str(),
                    verdictWord(e.verdict), e.reason.empty() ? "" : ": ", e.reason.c_str());
    } else {
      s.log.logLine("Verification of %s - %d: %s", w.name.c_str(), w.score, verdictWord(e.verdict));
      // A listed score shows as soon as the list is fetched again.
      if (e.verdict == Verdict::Listed && fetch(s)) e.inTopTen = listedInTable(s.table, e.name, e.score);
    }
    s.watches.erase(s.watches.begin() + static_cast<std::ptrdiff_t>(i));
    {
      std::lock_guard lock(s.mutex);
      s.watching = s.watches.size();
    }
    emit(s, std::move(e));
  }
  // Flushes whatever lines the questions logged without sending an event.
  flushLog(s);
}

void run(State& s, const Job& job) {
  switch (job.kind) {
    case Job::Kind::TopTen: topTenJob(s); break;
    case Job::Kind::Send: sendJob(s, job); break;
    case Job::Kind::Update: updateJob(s); break;
    case Job::Kind::MapList: mapListJob(s, job); break;
    case Job::Kind::MapFile: mapFileJob(s, job); break;
    case Job::Kind::MapRun: mapRunJob(s, job); break;
  }
  flushLog(s);
}

void work(std::shared_ptr<State> state) {
  State& s = *state;
  // Set on the worker's thread so its HTTP calls can see the cancel flag. It is cleared before the
  // thread ends.
  platform::setHttpCancelFlag(&s.cancel);
  s.log.openMemory();
  std::unique_lock lock(s.mutex);
  // Queued jobs always come before verdict questions. A new job's notify wakes a timed wait early.
  while (!s.stopping) {
    if (!s.jobs.empty()) {
      // The job is moved out before the lock is released, so the frame can keep queuing while it
      // runs.
      const Job job = std::move(s.jobs.front());
      s.jobs.pop_front();
      s.working = true;
      lock.unlock();
      run(s, job);
      lock.lock();
      s.working = false;
      continue;
    }
    if (s.watches.empty()) {
      s.wake.wait(lock);
      continue;
    }
    Clock::time_point due = s.watches.front().next;
    // The wait lasts until the earliest due watch. Watches are only touched on this thread.
    for (const Watch& w : s.watches) due = std::min(due, w.next);
    if (Clock::now() < due) {
      s.wake.wait_until(lock, due);
      continue;
    }
    s.working = true;
    lock.unlock();
    askDue(s);
    lock.lock();
    s.working = false;
  }
  // Scores whose Send never ran stay for the next contact.
  std::deque<Job> left;
  // The queue is swapped out under the lock. The kept scores are then written to disk without
  // holding it.
  left.swap(s.jobs);
  lock.unlock();
  for (const Job& job : left)
    if (job.kind == Job::Kind::Send && job.score > 0) keep(s, job);
  platform::setHttpCancelFlag(nullptr);
  lock.lock();
  // done is set under the lock, so stop()'s predicate wait cannot miss the notify.
  s.done = true;
  s.finished.notify_all();
}

}  // namespace

std::string mapRunUploadUrl(std::string_view webHost, std::string_view digest, std::string_view name) {
  // The digest and the name are escaped as URL components before they join the query.
  return std::string(webHost) + protocol::kMapRunUploadPath + "?map=" + escapeUrlComponent(digest) +
         "&name=" + escapeUrlComponent(name);
}

std::string mapRunRefusalText(long status) {
  switch (status) {
    case 400: return "the host refused the name or the map";
    case 404: return "the host does not list this map";
    case 413: return "the run is longer than the host takes";
    case 429:
    // Both 429 and 503 are read as a busy host, worth a later retry.
    case 503: return "the host is busy: send it again later";
    default: return "the host answered " + std::to_string(status);
  }
}

Client::Client(ClientSettings settings)
    : settings_(std::move(settings)), state_(std::make_shared<State>(settings_)) {}

Client::~Client() { stop(); }

void Client::start() {
  // The thread starts once. After a join or detach it is not started again, because stop() has
  // also set stopping.
  if (!thread_.joinable()) thread_ = std::thread(work, state_);
}

void Client::fetchTopTen() {
  std::lock_guard lock(state_->mutex);
  if (state_->stopping) return;
  Job job;
  job.kind = Job::Kind::TopTen;
  state_->jobs.push_back(std::move(job));
  start();
  state_->wake.notify_one();
}

void Client::sendScore(std::string name, int32_t score, std::vector<uint8_t> bundle) {
  // A zero score is never sent. The call only refreshes the list.
  if (score == 0) return fetchTopTen();
  std::unique_lock lock(state_->mutex);
  Job job;
  job.kind = Job::Kind::Send;
  job.name = std::move(name);
  job.score = score;
  job.bundle = std::move(bundle);
  if (state_->stopping) {
    // Too late to send; kept like a score that found no host.
    lock.unlock();
    queueScore(settings_.queueFolder, QueuedScore{job.name, job.score, job.bundle, {}});
    return;
  }
  state_->jobs.push_back(std::move(job));
  start();
  state_->wake.notify_one();
}

void Client::checkForUpdate() {
  std::lock_guard lock(state_->mutex);
  if (state_->stopping) return;
  Job job;
  job.kind = Job::Kind::Update;
  state_->jobs.push_back(std::move(job));
  start();
  state_->wake.notify_one();
}

void Client::fetchMapList(MapOrder order, int page) {
  Job job;
  job.kind = Job::Kind::MapList;
  job.order = order;
  job.page = page;
  std::lock_guard lock(state_->mutex);
  if (state_->stopping) return;
  state_->jobs.push_back(std::move(job));
  start();
  state_->wake.notify_one();
}

void Client::fetchMapFile(PublishedMap map) {
  Job job;
  job.kind = Job::Kind::MapFile;
  job.map = std::move(map);
  std::lock_guard lock(state_->mutex);
  if (state_->stopping) return;
  state_->jobs.push_back(std::move(job));
  start();
  state_->wake.notify_one();
}

void Client::sendMapRun(std::string name, std::string digest, std::vector<uint8_t> replay) {
  Job job;
  job.kind = Job::Kind::MapRun;
  job.name = std::move(name);
  job.digest = std::move(digest);
  job.bundle = std::move(replay);
  std::lock_guard lock(state_->mutex);
  if (state_->stopping) return;
  state_->jobs.push_back(std::move(job));
  start();
  state_->wake.notify_one();
}

std::vector<ClientEvent> Client::poll(common::Log& log) {
  std::vector<ClientEvent> events;
  std::string text;
  {
    std::lock_guard lock(state_->mutex);
    // Swapping empties the shared buffers in one step under the lock. Writing to the caller's log
    // then happens outside it.
    events.swap(state_->events);
    text.swap(state_->logText);
  }
  log.writeText(text);
  return events;
}

bool Client::idle() const {
  std::lock_guard lock(state_->mutex);
  // The client is idle only with no queued job, none running and no verdict awaited.
  return state_->jobs.empty() && !state_->working && state_->watching == 0;
}

bool Client::stop(std::chrono::milliseconds bound) {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    // Cancellation is set together with stopping, so a request in progress ends early.
    state_->cancel = true;
    state_->wake.notify_all();
  }
  // A client whose thread never started has nothing to wait for.
  if (!thread_.joinable()) return true;
  bool ended = false;
  {
    std::unique_lock lock(state_->mutex);
    // Waits at most the bound for the worker to set done.
    ended = state_->finished.wait_for(lock, bound, [this] { return state_->done; });
  }
  if (ended)
    thread_.join();
  else
    thread_.detach();  // it owns its state through its own pointer
  return ended;
}

}  // namespace online

#include "editor/app/trial_runner.h"

#include <QThread>

namespace editor {

TrialRunner::TrialRunner(QObject* parent, Reports reports) : QObject(parent), reports_(std::move(reports)) {}

TrialRunner::~TrialRunner() {
  if (!thread_) return;
  cancel_->store(true);
  thread_->wait();
  delete thread_;
}

bool TrialRunner::start(const levelfiles::MapData& loaded, std::vector<uint8_t> mapFile, std::string replayName) {
  if (thread_) return false;
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  // Reports go through the event queue of this object's thread, in the order posted;
  // once the runner is gone the ones still queued are dropped.
  auto post = [this](std::function<void()> report) {
    QMetaObject::invokeMethod(this, std::move(report), Qt::QueuedConnection);
  };
  thread_ = QThread::create([this, post, map = loaded, cancel = cancel_, mapFile = std::move(mapFile),
                             replayName = std::move(replayName)] {
    for (int difficulty = 1; difficulty <= 3; ++difficulty) {
      TrialResult result;
      result.difficulty = difficulty;
      result.outcome = TrialOutcome::Cancelled;
      if (!cancel->load()) {
        TrialControl control;
        control.cancel = cancel.get();
        control.progress = [&](int released, int total) {
          const double share = (difficulty - 1 + (total > 0 ? double(released) / total : 0.0)) / 3.0;
          post([this, share] { reports_.progress(share); });
        };
        control.replayMapFile = mapFile;
        control.replayName = replayName;
        result = tryMap(map, difficulty, control);
        // Whether the level plays itself: the same difficulty with nobody clicking.
        if (result.outcome != TrialOutcome::Cancelled) {
          TrialControl idle;
          idle.cancel = cancel.get();
          idle.playerClicks = false;
          const TrialOutcome alone = tryMap(map, difficulty, idle).outcome;
          if (alone != TrialOutcome::Cancelled) result.withoutClicks = alone;
        }
      }
      post([this, result] { reports_.result(result); });
    }
  });
  connect(thread_, &QThread::finished, this, [this] {
    thread_->wait();  // finished comes just before the thread's very end
    delete thread_;
    thread_ = nullptr;
    reports_.finished();
  });
  thread_->start();
  return true;
}

void TrialRunner::cancel() {
  if (cancel_) cancel_->store(true);
}

}  // namespace editor

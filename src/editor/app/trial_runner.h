#pragma once
// Trial runs in the background: the built-in player plays a map at easy, normal and hard
// on a worker thread while the window goes on taking events. What it finds comes back
// on the window's thread.
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/map_trial.h"

class QThread;

namespace editor {

class TrialRunner : public QObject {
 public:
  struct Reports {
    std::function<void(double share)> progress;         // 0..1 of the three runs
    std::function<void(const TrialResult&)> result;     // each difficulty in turn
    std::function<void()> finished;                     // after the last result
  };

  TrialRunner(QObject* parent, Reports reports);
  ~TrialRunner() override;  // cancels a run and waits for its thread

  // Starts the three runs on `loaded` (the map as the game holds it); false while a
  // run is going on. Each difficulty is played a second time without clicks. With a
  // map file (the one the editor would save), each run is recorded as a replay of it.
  bool start(const levelfiles::MapData& loaded, std::vector<uint8_t> mapFile = {}, std::string replayName = {});
  // The run ends soon after; the difficulties not played report TrialOutcome::Cancelled.
  void cancel();
  bool running() const { return thread_ != nullptr; }

 private:
  Reports reports_;
  QThread* thread_ = nullptr;
  std::shared_ptr<std::atomic<bool>> cancel_;
};

}  // namespace editor

#pragma once
// The editor's undo steps: cells that changed (a stroke or a rectangle) and a change of
// the two level settings. Each step holds the values before and after, so undo and redo
// put back exactly what was there.
#include <QUndoCommand>
#include <cstdint>
#include <vector>

#include "editor/editor_grid.h"

namespace editor {

class EditorWindow;

struct CellChange {
  int index;
  uint8_t before, after;
};

class CellsCommand : public QUndoCommand {
 public:
  // `verb` names the action in the Edit menu ("paint", "erase", "paint rectangle of").
  // Commands with the same stroke key (>= 0) merge while they are the latest step, so a
  // stroke from press to release is one step; -1 never merges.
  CellsCommand(EditorWindow* window, std::vector<CellChange> changes, QString verb, int strokeKey);

  void undo() override;
  void redo() override;
  int id() const override { return strokeKey_ < 0 ? -1 : kMergeId; }
  bool mergeWith(const QUndoCommand* other) override;

 private:
  static constexpr int kMergeId = 1;
  void updateText();

  EditorWindow* window_;
  std::vector<CellChange> changes_;  // one entry per cell
  QString verb_;
  int strokeKey_;
};

class SettingsCommand : public QUndoCommand {
 public:
  SettingsCommand(EditorWindow* window, const MapSettings& before, const MapSettings& after);
  void undo() override;
  void redo() override;

 private:
  EditorWindow* window_;
  MapSettings before_, after_;
};

}  // namespace editor

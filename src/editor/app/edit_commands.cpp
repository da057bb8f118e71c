/*
 * Undo steps of the editor window. CellsCommand writes each cell's before or after code back
 * through setCellFromHistory and absorbs later commands of its stroke key. SettingsCommand puts a
 * whole MapSettings back through setSettingsFromHistory. QUndoStack runs redo when a command is
 * pushed, so pushing a command applies it.
 */
#include "editor/app/edit_commands.h"

#include <algorithm>

#include "editor/app/editor_window.h"

namespace editor {

CellsCommand::CellsCommand(EditorWindow* window, std::vector<CellChange> changes, QString verb, int strokeKey)
    : window_(window), changes_(std::move(changes)), verb_(std::move(verb)), strokeKey_(strokeKey) {
  updateText();
}

void CellsCommand::undo() {
  for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) window_->setCellFromHistory(it->index, it->before);
}

void CellsCommand::redo() {
  for (const CellChange& c : changes_) window_->setCellFromHistory(c.index, c.after);
}

bool CellsCommand::mergeWith(const QUndoCommand* other) {
  const auto* more = dynamic_cast<const CellsCommand*>(other);
  // The stack only asks when both ids match, so both commands carry keys of 0 or more; a different
  // key ends the merge.
  if (!more || more->strokeKey_ != strokeKey_) return false;
  for (const CellChange& c : more->changes_) {
    // A cell painted again keeps its first before and takes the newest after; e.g. floor to wall,
    // then wall to car, becomes floor to car.
    auto same = std::find_if(changes_.begin(), changes_.end(), [&](const CellChange& d) { return d.index == c.index; });
    if (same == changes_.end()) changes_.push_back(c);
    else same->after = c.after;
  }
  // A stroke that put every cell back as it was is no step at all.
  std::erase_if(changes_, [](const CellChange& c) { return c.before == c.after; });
  // The stack drops an obsolete merged command, so the stroke leaves no undo step.
  setObsolete(changes_.empty());
  updateText();
  return true;
}

void CellsCommand::updateText() {
  const auto n = static_cast<int>(changes_.size());
  setText(QString("%1 %2 cell%3").arg(verb_).arg(n).arg(n == 1 ? "" : "s"));
}

namespace {

QString settingsText(const MapSettings& before, const MapSettings& after) {
  if (before.convictsIndex != after.convictsIndex && before.speedIndex == after.speedIndex)
    return QString("set convicts per car to %1").arg(after.convictsPerCar());
  if (before.speedIndex != after.speedIndex && before.convictsIndex == after.convictsIndex)
    return QString("release every %1 ms").arg(after.escapeSpeedMs());
  return "change the level settings";
}

}  // namespace

SettingsCommand::SettingsCommand(EditorWindow* window, const MapSettings& before, const MapSettings& after)
    : QUndoCommand(settingsText(before, after)), window_(window), before_(before), after_(after) {}

void SettingsCommand::undo() { window_->setSettingsFromHistory(before_); }
void SettingsCommand::redo() { window_->setSettingsFromHistory(after_); }

}  // namespace editor

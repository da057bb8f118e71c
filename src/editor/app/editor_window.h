#pragma once
// The main window of gridwright: the painted grid, the brush preview, the three lists,
// the File and Edit menus and the status line.
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include "editor/app/cell_pictures.h"
#include "editor/editor_grid.h"
#include "editor/map_check.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QUndoStack;

namespace editor {

inline constexpr const char* kWindowTitle = "Tessark Level Editor";
inline constexpr const char* kUnnamedMapPath = "undefiled.lvx";
// QSettings organisation and application of the recent-maps list.
inline constexpr const char* kSettingsOrganisation = "korvana";
inline constexpr const char* kSettingsApplication = "gridwright";
inline constexpr int kRecentMapsShown = 8;

class GridArea;
class CellsCommand;
class SettingsCommand;

class EditorWindow : public QMainWindow {
 public:
  explicit EditorWindow(QWidget* parent = nullptr);
  ~EditorWindow() override;

  // The menu commands. New and Load first offer to save a modified map.
  void newMap();
  void loadMapCommand();
  enum class SaveResult { Saved, Cancelled, Failed };
  SaveResult saveMapCommand();
  SaveResult saveMapAsCommand();
  // Loads `path` without a dialog or question (command line, recent maps); on failure
  // says so and keeps the map on screen.
  bool loadMapFile(const QString& path);

  const EditorGrid& grid() const { return grid_; }
  const MapSettings& settings() const { return settings_; }
  int selectedBrush() const { return selectedBrush_; }
  const QString& currentMapPath() const { return currentMapPath_; }
  const CellPictures& pictures() const { return pictures_; }
  QUndoStack* history() const { return history_; }
  QStringList recentMaps() const;
  // The problems of the map on screen, as the panel lists them.
  const std::vector<MapProblem>& problems() const { return problems_; }
  // The cell framed on the grid (a problem picked in the panel), or -1.
  int highlightedCell() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class GridArea;
  friend class CellsCommand;
  friend class SettingsCommand;

  void readSelections();
  void showSettings();
  SaveResult saveTo(const QString& path);
  QString chooseFile(bool forSaving);
  // Asks Save / Discard / Cancel when the map has changes; true when it may be replaced.
  bool maySetAsideMap();
  // After New or a load: a fresh history, the title and the recent list.
  void mapReplaced();
  void updateTitle();
  void rememberRecentMap(const QString& path);
  void forgetRecentMap(const QString& path);
  void fillRecentMenu();

  // Painting, called by the grid area.
  void strokeMove(int index, Qt::MouseButtons buttons);
  void endStroke();
  void paintRectangle(int fromIndex, int toIndex, bool erase);
  void showCellStatus(int index);
  // Runs the checker on the map as it stands and fills the panel.
  void checkMap();

  // Undo and redo put values back through these.
  void setCellFromHistory(int index, uint8_t code);
  void setSettingsFromHistory(const MapSettings& settings);

  CellPictures pictures_;
  EditorGrid grid_;
  MapSettings settings_;
  int selectedBrush_ = 0;
  QString currentMapPath_ = kUnnamedMapPath;

  QUndoStack* history_ = nullptr;
  int strokeKey_ = -1;  // the open stroke's merge key, -1 between strokes
  int nextStrokeKey_ = 0;

  GridArea* area_ = nullptr;
  QLabel* preview_ = nullptr;
  QComboBox* brushList_ = nullptr;
  QComboBox* convictsList_ = nullptr;
  QComboBox* speedList_ = nullptr;
  QLabel* cellStatus_ = nullptr;
  QGroupBox* problemBox_ = nullptr;
  QListWidget* problemList_ = nullptr;
  std::vector<MapProblem> problems_;
  QMenu* fileMenu_ = nullptr;
  QAction* exitSeparator_ = nullptr;
  QList<QAction*> recentActions_;
};

}  // namespace editor

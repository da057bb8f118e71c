#pragma once
// The main window of gridwright: the painted grid, the brush preview, the three lists
// and the File menu.
#include <QMainWindow>
#include <QString>

#include "editor/app/cell_pictures.h"
#include "editor/editor_grid.h"

class QComboBox;
class QLabel;

namespace editor {

inline constexpr const char* kWindowTitle = "Tessark Level Editor";
inline constexpr const char* kUnnamedMapPath = "undefiled.lvx";

class GridArea;

class EditorWindow : public QMainWindow {
 public:
  explicit EditorWindow(QWidget* parent = nullptr);

  // The menu commands.
  void newMap();
  void loadMapCommand();
  enum class SaveResult { Saved, Cancelled, Failed };
  SaveResult saveMapCommand();
  SaveResult saveMapAsCommand();

  const EditorGrid& grid() const { return grid_; }
  const MapSettings& settings() const { return settings_; }
  int selectedBrush() const { return selectedBrush_; }
  const QString& currentMapPath() const { return currentMapPath_; }
  const CellPictures& pictures() const { return pictures_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class GridArea;
  void readSelections();
  void showSettings();
  SaveResult saveTo(const QString& path);
  QString chooseFile(bool forSaving);

  CellPictures pictures_;
  EditorGrid grid_;
  MapSettings settings_;
  int selectedBrush_ = 0;
  QString currentMapPath_ = kUnnamedMapPath;

  GridArea* area_ = nullptr;
  QLabel* preview_ = nullptr;
  QComboBox* brushList_ = nullptr;
  QComboBox* convictsList_ = nullptr;
  QComboBox* speedList_ = nullptr;
};

}  // namespace editor

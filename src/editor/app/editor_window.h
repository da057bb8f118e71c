#pragma once
// The main window of gridwright: the painted grid, the brush palette, the two level
// settings, the problems and trial runs, the File, Edit, Brush and Test menus and the
// status line.
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

#include "editor/app/cell_pictures.h"
#include "editor/editor_grid.h"
#include "editor/map_check.h"
#include "editor/map_trial.h"
#include "levelfiles/map_meta.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QLockFile;
class QTemporaryDir;
class QTimer;
class QUndoStack;

namespace editor {

// The program's name: the window's title before the map's, and the message boxes' title.
inline constexpr const char* kWindowTitle = "gridwright";
inline constexpr const char* kUnnamedMapPath = "undefiled.lvx";
// QSettings organisation and application of the recent-maps list.
inline constexpr const char* kSettingsOrganisation = "korvana";
inline constexpr const char* kSettingsApplication = "gridwright";
inline constexpr int kRecentMapsShown = 8;
// The web host File > Publish sends to (File > Settings...), http[s]://name[:port].
inline constexpr const char* kPublishHostKey = "publish/host";
// A changed map is written to the autosave folder this often, and offered back by the
// next start when the editor ended without saving it (a crash, a kill).
inline constexpr int kAutosaveMs = 60 * 1000;
// The window: the grid on the left, the panels in the column right of it.
inline constexpr int kWindowWidth = 1020;
inline constexpr int kWindowHeight = 754;
inline constexpr int kSideLeft = 712;
inline constexpr int kMetaTop = 232;
inline constexpr int kProblemTop = 362;
inline constexpr int kTrialTop = 500;
// The game program, in the game folder beside the editor.
inline constexpr const char* kGameProgram = "korvana";

class GridArea;
class PaletteView;
class PublishDialog;
class TrialRunner;
class CellsCommand;
class SettingsCommand;

// The levels/ folder of the player's own maps, <dataHome>/korvana/levels, when the
// program in programFolder is installed (<prefix>/bin beside <prefix>/share/korvana);
// the game lists the maps saved there. Empty when it is not installed.
QString installedMapFolder(const QString& programFolder, const QString& dataHome);
// The name of another .lvx file in the folder of `target` whose title is `title`; empty
// when there is none (or the title is empty: the game shows such a map by its file name).
QString titleHolder(const QString& target, const std::string& title);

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
  // Try (F5): starts the trial runs of the map as it stands, or cancels them.
  void tryMapCommand();
  // Writes the clicks of the hardest won trial run, for korvana-sim --clicks.
  SaveResult saveSolutionCommand();
  // Watch solution: writes the replay of the hardest won trial run and starts the game's
  // replay viewer on it (korvana --window --replay FILE), without waiting. False when
  // there is none or that failed (and the user was told).
  bool watchSolutionCommand();
  // The replay file the viewer was last started on (empty before the first Watch).
  const QString& watchedReplayPath() const { return watchedReplayPath_; }
  // Play (F6): writes the map to a temporary file and starts the game on it in a
  // window, from the game folder and without waiting for it. False when that failed
  // (and the user was told).
  bool playCommand();
  // File > Settings...: the web host maps are published to. True when it was accepted
  // (an empty host is accepted: it forgets the host).
  bool settingsCommand();
  // The web host from the settings (no trailing '/'), empty when none is set.
  QString webHost() const;
  // File > Publish... (Ctrl+Shift+U): the map as it stands with the trial's won run at
  // hard (moved onto the map's file when only its title, author or hint changed since),
  // or with the run of runFile (a .kvr replay, or a .clicks file played at hard), checked
  // as the host will check it. Anything missing (title, author, map rules, the run, the
  // web host) is listed in one message box, which offers to choose a run file when the
  // run is what is missing, and nothing is sent; else the publish dialog opens
  // (returned; Publish sends it).
  PublishDialog* publishCommand(const QString& runFile = {});
  // The dialog of the last publish, while it is open.
  PublishDialog* publishDialog() const;
  // Where the game is; the folder of the editor's own program by default.
  void setGameFolder(const QString& folder) { gameFolder_ = folder; }
  const QString& gameFolder() const { return gameFolder_; }
  // Where the open and save dialogs start until a map was opened or saved: the maps the
  // game lists (installedMapFolder for an installed game, else the game folder's
  // levels/), or, when empty, where a file dialog starts by itself.
  void setMapFolder(const QString& folder) { mapFolder_ = folder; }
  const QString& mapFolder() const { return mapFolder_; }

  // The map differs from the file it came from (or, unnamed, from a new map).
  bool isModified() const;
  // Where the working map is autosaved: <dataHome>/gridwright/autosave by default.
  void setAutosaveFolder(const QString& folder);
  const QString& autosaveFolder() const { return autosaveFolder_; }
  // Writes the working map to this editor's autosave file while it is modified, and
  // removes that file when it is not. The timer calls it every kAutosaveMs.
  void autosaveNow();
  // The autosave file of this editor (it exists only while there is unsaved work).
  QString autosavePath() const;
  // Offers back, one by one, the autosaved work of editors that ended without saving
  // it: Restore puts it on screen as an unsaved change of its map, Discard deletes it,
  // Cancel keeps it for the next start. True when one was restored.
  bool offerRecoveredWork();

  // Loads `path` without a dialog or question (command line, recent maps); on failure
  // says so and keeps the map on screen.
  bool loadMapFile(const QString& path);

  const EditorGrid& grid() const { return grid_; }
  const MapSettings& settings() const { return settings_; }
  // Title, hint and author of the map, as the side panel shows them.
  const levelfiles::MapMeta& meta() const { return meta_; }
  int selectedBrush() const { return selectedBrush_; }
  // Picks the brush the left button paints (a palette button, a key of the Brush menu).
  void selectBrush(int code);
  // Ctrl+click: paints the brush over the cell's connected area of one brush.
  void fillFrom(int index);
  // Edit > Mirror: the whole map mirrored, arrows turned with it; one undo step.
  void mirrorMap(bool leftRight);
  // The rectangle of cells selected with Ctrl+drag (x, y, width, height), or empty.
  const QRect& selection() const { return selection_; }
  void selectCells(int fromIndex, int toIndex);
  // Copy keeps the selected cells; Cut keeps them and opens them to floor; Paste puts
  // the kept cells with their top left on `index` (the cell under the pointer, else the
  // selection's corner) and selects them; Move shifts the selected cells one cell, the
  // cells they leave opened to floor. The jail block is never written; each changing
  // command is one undo step.
  bool copySelection();
  void cutSelection();
  void pasteAt(int index);
  void moveSelection(int dx, int dy);
  const QString& currentMapPath() const { return currentMapPath_; }
  const CellPictures& pictures() const { return pictures_; }
  QUndoStack* history() const { return history_; }
  QStringList recentMaps() const;
  // The folder of the map last opened or saved, remembered between runs; empty before
  // the first or when it is gone.
  QString lastFolder() const;
  // The problems of the map on screen, as the panel lists them.
  const std::vector<MapProblem>& problems() const { return problems_; }
  // The cell framed on the grid (a problem picked in the panel), or -1.
  int highlightedCell() const;
  bool trialRunning() const;
  // The last trial runs' results, easy to hard; empty where none came yet.
  const std::array<std::optional<TrialResult>, 3>& trialResults() const { return trialResults_; }
  // The file of the map the game was last started on (empty before the first Play).
  QString playedMapPath() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class GridArea;
  friend class CellsCommand;
  friend class SettingsCommand;

  void buildMenus();
  void buildPanels();
  void readSelections();
  void showSettings();
  // The side panel's title, author and hint into meta_, and back.
  void readMeta();
  void showMeta();
  SaveResult saveTo(const QString& path);
  QString chooseFile(bool forSaving);
  // Save As to `path`: while another map of its folder has this map's title, asks for a
  // new one (prefilled with the title and a number); false when that was cancelled.
  bool titleUniqueIn(const QString& path);
  // Asks Save / Discard / Cancel when the map has changes; true when it may be replaced.
  bool maySetAsideMap();
  // After New or a load: a fresh history, the title and the recent list.
  void mapReplaced();
  // The map on screen is the saved state from now on.
  void markSaved();
  void removeAutosave();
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
  // Any change of the map or its settings.
  void mapChanged();
  void showTrialResults();
  const TrialResult* solutionRun() const;
  // The file a save would write for the map as it stands (the zlib stream, then the
  // metadata block); empty when it cannot be made.
  std::vector<uint8_t> mapFileBytes() const;
  // The name the game shows for the map: its title, else its file's name.
  std::string mapShownName() const;
  // The run to publish for `mapFile`: the trial's or runFile's; empty with why in reason.
  std::vector<uint8_t> publishRun(const std::vector<uint8_t>& mapFile, const QString& runFile, std::string& reason);

  // Undo and redo put values back through these.
  void setCellFromHistory(int index, uint8_t code);
  void setSettingsFromHistory(const MapSettings& settings);

  CellPictures pictures_;
  EditorGrid grid_;
  MapSettings settings_;
  levelfiles::MapMeta meta_;
  // The map as last loaded or saved: the window is modified while it differs.
  EditorGrid savedGrid_;
  MapSettings savedSettings_;
  levelfiles::MapMeta savedMeta_;
  bool showingMeta_ = false;
  QLineEdit* titleEdit_ = nullptr;
  QLineEdit* authorEdit_ = nullptr;
  QPlainTextEdit* hintEdit_ = nullptr;
  int selectedBrush_ = kNothingCode;
  QString currentMapPath_ = kUnnamedMapPath;

  QUndoStack* history_ = nullptr;
  int strokeKey_ = -1;  // the open stroke's merge key, -1 between strokes
  int nextStrokeKey_ = 0;

  QRect selection_;
  std::vector<uint8_t> clipboard_;  // the copied cells, column by column
  QSize clipboardSize_;

  GridArea* area_ = nullptr;
  QLabel* preview_ = nullptr;
  QLabel* brushName_ = nullptr;
  QLabel* brushStatus_ = nullptr;
  PaletteView* palette_ = nullptr;
  QComboBox* convictsList_ = nullptr;
  QComboBox* speedList_ = nullptr;
  QLabel* cellStatus_ = nullptr;
  int statusCell_ = -1;  // the cell the status line describes, -1 for none
  QGroupBox* problemBox_ = nullptr;
  QListWidget* problemList_ = nullptr;
  std::vector<MapProblem> problems_;

  QGroupBox* trialBox_ = nullptr;
  QListWidget* trialList_ = nullptr;
  QProgressBar* trialProgress_ = nullptr;
  QPushButton* tryButton_ = nullptr;
  QPushButton* saveSolutionButton_ = nullptr;
  QPushButton* watchButton_ = nullptr;
  QAction* tryAction_ = nullptr;
  QAction* saveSolutionAction_ = nullptr;
  QAction* watchAction_ = nullptr;
  TrialRunner* trials_ = nullptr;
  std::array<std::optional<TrialResult>, 3> trialResults_;
  // Counts changes of the map, so that results of an older map are marked as such.
  int mapRevision_ = 0;
  int triedRevision_ = -1;

  QString autosaveFolder_;
  std::unique_ptr<QLockFile> autosaveLock_;  // held while this editor runs
  QTimer* autosaveTimer_ = nullptr;

  QString gameFolder_;
  QString mapFolder_;
  std::unique_ptr<QTemporaryDir> playFolder_;
  QString playedMapPath_;
  QString watchedReplayPath_;
  QPointer<PublishDialog> publishDialog_;
  QMenu* fileMenu_ = nullptr;
  QAction* exitSeparator_ = nullptr;
  QList<QAction*> recentActions_;
};

}  // namespace editor

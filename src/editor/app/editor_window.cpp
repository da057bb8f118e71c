/*
 * Holds the map being edited (its grid, two level settings, and title, author and hint) and pushes
 * every cell or setting change onto a QUndoStack, whose indexChanged runs mapChanged to bump a
 * revision, re-check the map and refresh the trial rows. Copies taken by markSaved decide the
 * modified mark, and mapReplaced clears history, trials and autosave when New, Load or recovery
 * brings in another map. Trial results keep the revision they ran on, so saving, watching or
 * publishing a solution needs that revision current. A timer autosaves beside a lock file that
 * later starts check to offer recovery.
 */
#include "editor/app/editor_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "common/safe_file.h"
#include "editor/app/edit_commands.h"
#include "editor/app/grid_area.h"
#include "editor/app/palette_view.h"
#include "editor/app/publish_dialog.h"
#include "editor/app/status_file.h"
#include "editor/app/trial_runner.h"
#include "editor/brush_palette.h"
#include "editor/brushes.h"
#include "editor/map_io.h"
#include "editor/map_trial.h"
#include "editor/publish.h"
#include "gameplay/clicks_file.h"
#include "levelfiles/map_file.h"

namespace editor {

namespace {

// Every item is visible without scrolling and the first is selected; the fixed geometry places the
// list in the hand-laid right column.
QComboBox* makeList(QWidget* parent, int left, int top, int width, const QStringList& items) {
  auto* list = new QComboBox(parent);
  list->addItems(items);
  list->setMaxVisibleItems(items.size());
  list->setGeometry(left, top, width, 22);
  list->setCurrentIndex(0);
  return list;
}

QLabel* makeCaption(QWidget* parent, const QString& text, int left, int top, int width) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(left, top, width, 20);
  return label;
}

// Each call opens the store of the same organisation and application, so a value set through one
// instance is read by the next.
QSettings userSettings() { return QSettings(kSettingsOrganisation, kSettingsApplication); }

constexpr const char* kRecentKey = "recentMaps";
// The folder of the map last opened or saved, where the next dialog starts.
constexpr const char* kLastFolderKey = "lastFolder";

}  // namespace

// pictures_ is drawn in the initializer, before the palette and preview below are given it.
EditorWindow::EditorWindow(QWidget* parent) : QMainWindow(parent), pictures_(drawCellPictures()) {
  // A caption, a system menu and a minimise box; no resizing, no maximise box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // The history must exist before buildMenus, which takes the Undo and Redo actions from it.
  history_ = new QUndoStack(this);

  buildMenus();
  area_ = new GridArea(this);
  setCentralWidget(area_);

  QFont small = font();
  small.setPixelSize(11);
  area_->setFont(small);

  // The right column: the palette with the brush in use and the two level settings
  // beside it, the map's title, author and hint under them, then the problems and the
  // trial runs.
  // A brush picked in the palette gives the keyboard to the grid, so the next key is a
  // brush key again and not a letter of the field typed in before.
  palette_ = new PaletteView(area_, pictures_, [this](int code) {
    selectBrush(code);
    area_->setFocus(Qt::MouseFocusReason);
  });
  palette_->move(kSideLeft + 2, 4);
  // The settings column starts 10 pixels right of whatever width the palette needs and runs to 6
  // pixels short of the window's edge.
  const int col = kSideLeft + 2 + PaletteView::neededSize().width() + 10;
  const int colWidth = kWindowWidth - 6 - col;
  makeCaption(area_, "Brush", col, 2, colWidth);
  preview_ = new QLabel(area_);
  preview_->setObjectName("brushPreview");
  preview_->setGeometry(col, 20, kCellPixels, kCellPixels);
  brushName_ = new QLabel(area_);
  brushName_->setObjectName("brushName");
  brushName_->setWordWrap(true);
  brushName_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  brushName_->setGeometry(col + kCellPixels + 6, 16, colWidth - kCellPixels - 6, 36);
  makeCaption(area_, "Convicts per car", col, 60, colWidth);
  makeCaption(area_, "Release (larger is slower)", col, 108, colWidth);
  QStringList convicts, speeds;
  for (int i = 0; i < kConvictsChoices; ++i) convicts << QString::number(i + 1);
  // Speed item i reads every 1000 + 500 * i ms: item 0 is 1000 ms, item 3 is 2500 ms.
  for (int i = 0; i < kSpeedChoices; ++i) speeds << QString("every %1 ms").arg(1000 + 500 * i);
  convictsList_ = makeList(area_, col, 80, colWidth, convicts);
  convictsList_->setObjectName("convictsList");
  speedList_ = makeList(area_, col, 128, colWidth, speeds);
  speedList_->setObjectName("speedList");
  convictsList_->setToolTip("How many convicts of its colour each car takes away.");
  speedList_->setToolTip("A convict leaves the jail every so many milliseconds: a larger number is slower.");

  // A change in either list re-reads both. The lists, like the buttons, are reached with
  // Tab but not kept by a click, so the brush keys go on working after one.
  for (QComboBox* list : {convictsList_, speedList_}) {
    // readSelections turns the new indexes into a SettingsCommand when they differ from settings_.
    // showSettings blocks these signals, so a value set from the history does not push again.
    connect(list, &QComboBox::currentIndexChanged, this, [this] { readSelections(); });
    list->setFocusPolicy(Qt::TabFocus);
  }

  // The panels come before indexChanged is connected, because mapChanged writes into the problem
  // and trial lists they create.
  buildPanels();
  connect(history_, &QUndoStack::indexChanged, this, [this] { mapChanged(); });

  cellStatus_ = new QLabel(this);
  cellStatus_->setObjectName("cellStatus");
  cellStatus_->setFont(small);
  brushStatus_ = new QLabel(this);
  brushStatus_->setObjectName("brushStatus");
  brushStatus_->setFont(small);
  statusBar()->setFont(small);
  statusBar()->setSizeGripEnabled(false);
  statusBar()->addWidget(cellStatus_, 1);
  statusBar()->addPermanentWidget(brushStatus_);

  // readyNewGrid fills the grid before anything reads it. The saved copies are taken only after
  // readSelections, so whatever the lists start on counts as saved and the fresh window is not
  // modified.
  readyNewGrid(grid_);
  // A new map is all wall: the first thing to do is to open its lanes.
  selectBrush(kNothingCode);
  readSelections();
  savedGrid_ = grid_;
  savedSettings_ = settings_;
  // Each tick writes the map while it is modified; autosaveNow does nothing unless
  // setAutosaveFolder below got the lock.
  autosaveTimer_ = new QTimer(this);
  autosaveTimer_->setInterval(kAutosaveMs);
  connect(autosaveTimer_, &QTimer::timeout, this, [this] { autosaveNow(); });
  autosaveTimer_->start();
  // The folder is under the user's data folder; if it cannot be made or locked, autosave stays off
  // for this run.
  setAutosaveFolder(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                        .filePath("gridwright/autosave"));
  setFixedSize(kWindowWidth, kWindowHeight);
  area_->setFocus();
  fillRecentMenu();
  updateTitle();
  // The problem and trial panels are filled once here for the starting map.
  checkMap();
  showTrialResults();
}

void EditorWindow::buildMenus() {
  // fileMenu_ is kept so fillRecentMenu can insert the recent maps into it later.
  fileMenu_ = menuBar()->addMenu("&File");
  QAction* create = fileMenu_->addAction("&New", this, [this] { newMap(); });
  create->setObjectName("actionNew");
  create->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  fileMenu_->addSeparator();
  QAction* load = fileMenu_->addAction("&Load map", this, [this] { loadMapCommand(); });
  load->setObjectName("actionLoad");
  load->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  QAction* save = fileMenu_->addAction("&Save map", this, [this] { saveMapCommand(); });
  save->setObjectName("actionSave");
  save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  QAction* saveAs = fileMenu_->addAction("Save map &as...", this, [this] { saveMapAsCommand(); });
  saveAs->setObjectName("actionSaveAs");
  saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  fileMenu_->addSeparator();
  QAction* publish = fileMenu_->addAction("&Publish...", this, [this] { publishCommand(); });
  publish->setObjectName("actionPublish");
  publish->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U));
  QAction* settings = fileMenu_->addAction("Se&ttings...", this, [this] { settingsCommand(); });
  settings->setObjectName("actionSettings");
  // exitSeparator_ is the anchor fillRecentMenu inserts before, so the recent maps sit just above
  // Exit.
  exitSeparator_ = fileMenu_->addSeparator();
  QAction* exit = fileMenu_->addAction("E&xit", this, [this] { close(); });
  exit->setObjectName("actionExit");
  exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

  QMenu* edit = menuBar()->addMenu("&Edit");
  // The stack's own actions enable themselves and take the text of the step they would undo or
  // redo, e.g. the CellsCommand text "paint 3 cells".
  QAction* undo = history_->createUndoAction(this);
  undo->setObjectName("actionUndo");
  undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  QAction* redo = history_->createRedoAction(this);
  redo->setObjectName("actionRedo");
  redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  edit->addAction(undo);
  edit->addAction(redo);
  edit->addSeparator();
  QAction* mirrorLr = edit->addAction("Mirror &left-right", this, [this] { mirrorMap(true); });
  mirrorLr->setObjectName("actionMirrorLeftRight");
  mirrorLr->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
  QAction* mirrorUd = edit->addAction("Mirror &up-down (above the jail)", this, [this] { mirrorMap(false); });
  mirrorUd->setObjectName("actionMirrorUpDown");
  mirrorUd->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
  edit->addSeparator();
  // Captures the local menu by reference, so it can only be used inside this function.
  const auto editAction = [&](const QString& text, QKeySequence key, const char* name, std::function<void()> run) {
    QAction* a = edit->addAction(text, this, std::move(run));
    a->setObjectName(name);
    a->setShortcut(key);
  };
  editAction("&Copy the selection", QKeySequence(Qt::CTRL | Qt::Key_C), "actionCopy", [this] { copySelection(); });
  editAction("Cu&t the selection", QKeySequence(Qt::CTRL | Qt::Key_X), "actionCut", [this] { cutSelection(); });
  editAction("&Paste at the pointer", QKeySequence(Qt::CTRL | Qt::Key_V), "actionPaste", [this] {
    // Pastes at the cell under the pointer when there is one, else at the selection's top-left,
    // else at cell 0. E.g. with the pointer off the grid and a selection from (3, 4), the paste
    // goes to cellIndex(3, 4).
    pasteAt(statusCell_ >= 0 ? statusCell_
            : selection_.isEmpty() ? 0
                                   : levelfiles::cellIndex(selection_.x(), selection_.y()));
  });
  // The plain arrow keys move the selection; moveSelection ignores them when nothing is selected.
  editAction("Move the selection left", QKeySequence(Qt::Key_Left), "actionMoveLeft", [this] { moveSelection(-1, 0); });
  editAction("Move the selection right", QKeySequence(Qt::Key_Right), "actionMoveRight", [this] { moveSelection(1, 0); });
  editAction("Move the selection up", QKeySequence(Qt::Key_Up), "actionMoveUp", [this] { moveSelection(0, -1); });
  editAction("Move the selection down", QKeySequence(Qt::Key_Down), "actionMoveDown", [this] { moveSelection(0, 1); });
  // Reaching or leaving the stack's clean index redraws the title and its modified mark.
  connect(history_, &QUndoStack::cleanChanged, this, [this] { updateTitle(); });

  // Every brush has a key; the arrow keys A and F go round their groups.
  QMenu* brushes = menuBar()->addMenu("&Brush");
  // pick is called on each trigger and may return a negative code for no change; selectBrush also
  // drops codes outside the brush range.
  auto brushAction = [&](const QString& text, QKeySequence key, const char* name, std::function<int()> pick) {
    QAction* a = brushes->addAction(text, this, [this, pick] {
      const int code = pick();
      if (code >= 0) selectBrush(code);
    });
    a->setObjectName(name);
    a->setShortcut(key);
  };
  brushAction("&Floor", QKeySequence(Qt::Key_Space), "actionBrushFloor", [] { return int(kNothingCode); });
  brushAction("&Wall", QKeySequence(Qt::Key_W), "actionBrushWall", [] { return int(kWallCode); });
  brushes->addSeparator();
  for (int i = 0; i < 5; ++i) {
    const QString name = QString::fromStdString(brushName(uint8_t(kFirstCarCode + i)));
    // Keys 1 to 5 pick the five cars in order, starting at kFirstCarCode.
    brushAction(name, QKeySequence(Qt::Key_1 + i), qPrintable(QString("actionBrushCar%1").arg(i + 1)),
                [i] { return int(kFirstCarCode + i); });
  }
  brushes->addSeparator();
  // The current brush is read at each press, so repeated presses step on from whatever is selected
  // at that moment.
  brushAction("Next &turning arrow", QKeySequence(Qt::Key_A), "actionBrushNextArrow",
              [this] { return brushForKey('A', uint8_t(selectedBrush_)); });
  brushAction("Previous turning arrow", QKeySequence(Qt::SHIFT | Qt::Key_A), "actionBrushPreviousArrow",
              [this] { return brushForKey('A', uint8_t(selectedBrush_), true); });
  brushAction("Next f&ixed arrow", QKeySequence(Qt::Key_F), "actionBrushNextFixed",
              [this] { return brushForKey('F', uint8_t(selectedBrush_)); });
  brushAction("Previous fixed arrow", QKeySequence(Qt::SHIFT | Qt::Key_F), "actionBrushPreviousFixed",
              [this] { return brushForKey('F', uint8_t(selectedBrush_), true); });

  QMenu* test = menuBar()->addMenu("&Test");
  tryAction_ = test->addAction("&Try the map", this, [this] { tryMapCommand(); });
  tryAction_->setObjectName("actionTry");
  tryAction_->setShortcut(Qt::Key_F5);
  saveSolutionAction_ = test->addAction("Save &solution...", this, [this] { saveSolutionCommand(); });
  saveSolutionAction_->setObjectName("actionSaveSolution");
  watchAction_ = test->addAction("&Watch the solution", this, [this] { watchSolutionCommand(); });
  watchAction_->setObjectName("actionWatchSolution");
  watchAction_->setShortcut(Qt::Key_F7);
  QAction* play = test->addAction("&Play in the game", this, [this] { playCommand(); });
  play->setObjectName("actionPlay");
  play->setShortcut(Qt::Key_F6);
  // The game program is looked for beside the editor's own executable.
  gameFolder_ = QCoreApplication::applicationDirPath();
  // The result is empty unless the program sits in an installed layout; the levels/ check below is
  // the second choice.
  mapFolder_ = installedMapFolder(gameFolder_, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
  // Run from the game's folder, the maps the game lists are its levels/ folder.
  if (mapFolder_.isEmpty() && QFileInfo(QDir(gameFolder_).filePath("levels")).isDir())
    mapFolder_ = QDir(gameFolder_).filePath("levels");
}

// The free space of the right column: what the checker finds, updated as the map
// changes, and below it the trial runs of the built-in player.
void EditorWindow::buildPanels() {
  // Title, author and hint of the map: kept after the map's data in its file, shown by
  // the game in its custom list, its banner and the level card.
  auto* metaBox = new QGroupBox("Map", area_);
  metaBox->setObjectName("metaBox");
  // The three boxes stack from kMetaTop to kProblemTop to kTrialTop, each ending 4 pixels above
  // the next and 6 pixels short of the window's right edge.
  metaBox->setGeometry(kSideLeft, kMetaTop, kWindowWidth - 6 - kSideLeft, kProblemTop - 4 - kMetaTop);
  auto* form = new QFormLayout(metaBox);
  form->setContentsMargins(6, 4, 6, 4);
  form->setVerticalSpacing(3);
  titleEdit_ = new QLineEdit(metaBox);
  titleEdit_->setObjectName("titleEdit");
  titleEdit_->setPlaceholderText("the file's name");
  // Both one-line fields take at most 80 characters.
  titleEdit_->setMaxLength(80);
  authorEdit_ = new QLineEdit(metaBox);
  authorEdit_->setObjectName("authorEdit");
  authorEdit_->setMaxLength(80);
  hintEdit_ = new QPlainTextEdit(metaBox);
  hintEdit_->setObjectName("hintEdit");
  hintEdit_->setPlaceholderText("shown on the level card before play");
  hintEdit_->setTabChangesFocus(true);
  form->addRow("Title", titleEdit_);
  form->addRow("Author", authorEdit_);
  form->addRow("Hint", hintEdit_);
  // Enter or Escape in a field ends the typing: the keyboard goes back to the grid and
  // its brush keys (Shift+Enter starts a new line of the hint).
  for (QWidget* field : {static_cast<QWidget*>(titleEdit_), static_cast<QWidget*>(authorEdit_),
                         static_cast<QWidget*>(hintEdit_)})
    field->installEventFilter(this);
  // textEdited fires only on typing, not on setText, so showMeta refilling these fields does not
  // call readMeta.
  for (QLineEdit* edit : {titleEdit_, authorEdit_})
    connect(edit, &QLineEdit::textEdited, this, [this] { readMeta(); });
  // textChanged fires on setPlainText as well, so the showingMeta_ flag keeps a refill from
  // reading the fields back mid-refill.
  connect(hintEdit_, &QPlainTextEdit::textChanged, this, [this] {
    if (!showingMeta_) readMeta();
  });

  problemBox_ = new QGroupBox(area_);
  problemBox_->setObjectName("problemBox");
  problemBox_->setGeometry(kSideLeft, kProblemTop, kWindowWidth - 6 - kSideLeft, kTrialTop - 4 - kProblemTop);
  problemList_ = new QListWidget(problemBox_);
  problemList_->setObjectName("problemList");
  (new QVBoxLayout(problemBox_))->addWidget(problemList_);
  problemList_->setWordWrap(true);
  problemList_->setAlternatingRowColors(true);
  problemList_->setToolTip("Click a problem to frame its cell on the grid.");
  problemList_->setFocusPolicy(Qt::TabFocus);
  // A row whose problem has x below 0 belongs to no cell. A row out of range, such as -1 when the
  // list is cleared, also clears the frame.
  connect(problemList_, &QListWidget::currentRowChanged, this, [this](int row) {
    area_->setHighlight(row >= 0 && row < int(problems_.size()) && problems_[row].x >= 0
                            ? levelfiles::cellIndex(problems_[row].x, problems_[row].y)
                            : -1);
  });

  trialBox_ = new QGroupBox("Trial runs", area_);
  trialBox_->setObjectName("trialBox");
  trialBox_->setGeometry(kSideLeft, kTrialTop, kWindowWidth - 6 - kSideLeft, 708 - kTrialTop);
  trialList_ = new QListWidget(trialBox_);
  trialList_->setObjectName("trialList");
  trialList_->setWordWrap(true);
  trialList_->setAlternatingRowColors(true);
  trialList_->setSelectionMode(QAbstractItemView::NoSelection);
  trialList_->setFocusPolicy(Qt::TabFocus);
  trialList_->setToolTip("Click a lost or unended run to frame the cell of its reason on the grid.");
  // A verdict with a reason frames its cell, as a problem does.
  connect(trialList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const int row = trialList_->row(item);
    // Only rows 0 to 2 exist, one per difficulty; a row still without a result does nothing.
    if (row < 0 || row >= 3 || !trialResults_[row]) return;
    const TrialCause& cause = trialResults_[row]->cause;
    if (cause.kind != TrialCauseKind::None && levelfiles::inGrid(cause.x, cause.y))
      area_->setHighlight(levelfiles::cellIndex(cause.x, cause.y));
  });
  // The three rows exist from the start, so showTrialResults can set their text by index.
  for (int i = 0; i < 3; ++i) trialList_->addItem(QString());
  trialProgress_ = new QProgressBar(trialBox_);
  trialProgress_->setObjectName("trialProgress");
  // Progress runs 0 to 1000, so a share of 0.25 shows as 250.
  trialProgress_->setRange(0, 1000);
  trialProgress_->setValue(0);
  trialProgress_->setTextVisible(false);
  trialProgress_->setMaximumHeight(10);
  tryButton_ = new QPushButton(trialBox_);
  tryButton_->setObjectName("tryButton");
  connect(tryButton_, &QPushButton::clicked, this, [this] { tryMapCommand(); });
  saveSolutionButton_ = new QPushButton("Save solution", trialBox_);
  saveSolutionButton_->setObjectName("saveSolutionButton");
  saveSolutionButton_->setToolTip("Writes the clicks of the hardest won run, for korvana-sim --clicks.");
  connect(saveSolutionButton_, &QPushButton::clicked, this, [this] { saveSolutionCommand(); });
  watchButton_ = new QPushButton("Watch solution (F7)", trialBox_);
  watchButton_->setObjectName("watchButton");
  watchButton_->setToolTip("Shows the built-in player's winning run in the game's replay viewer.");
  connect(watchButton_, &QPushButton::clicked, this, [this] { watchSolutionCommand(); });
  auto* playButton = new QPushButton("Play in the game (F6)", trialBox_);
  playButton->setObjectName("playButton");
  connect(playButton, &QPushButton::clicked, this, [this] { playCommand(); });
  auto* trialLayout = new QVBoxLayout(trialBox_);
  trialLayout->setSpacing(4);
  trialLayout->addWidget(trialList_);
  trialLayout->addWidget(trialProgress_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(tryButton_);
  buttons->addWidget(saveSolutionButton_);
  buttons->addWidget(watchButton_);
  trialLayout->addLayout(buttons);
  trialLayout->addWidget(playButton);
  for (QPushButton* b : {tryButton_, saveSolutionButton_, watchButton_, playButton}) b->setFocusPolicy(Qt::TabFocus);
  // Reports of a run whose map was replaced (New, Load) are let go.
  trials_ = new TrialRunner(this, {[this](double share) {
                                     // triedRevision_ is -1 after mapReplaced, so progress,
                                     // results and the end report of a batch cancelled by New or
                                     // Load are let go.
                                     if (triedRevision_ >= 0) trialProgress_->setValue(int(share * 1000));
                                   },
                                   [this](const TrialResult& r) {
                                     if (triedRevision_ < 0) return;
                                     // Difficulty 1 to 3 fills rows 0 to 2.
                                     trialResults_[r.difficulty - 1] = r;
                                     showTrialResults();
                                   },
                                   [this] {
                                     // The batch counts as cancelled when any row is empty or
                                     // cancelled; the bar then goes back to 0 instead of full.
                                     const bool cancelled = std::any_of(
                                         trialResults_.begin(), trialResults_.end(),
                                         [](const auto& r) { return !r || r->outcome == TrialOutcome::Cancelled; });
                                     trialProgress_->setValue(cancelled ? 0 : 1000);
                                     showTrialResults();
                                     // The status line speaks only of runs of the map still shown.
                                     if (triedRevision_ >= 0) statusLine(cancelled ? "trial cancelled" : "trial done");
                                   }});
}

// Returns true to swallow Escape and Enter, except Shift+Enter in the hint, so the field does not
// act on the key as well; every other event goes on to the field.
bool EditorWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == titleEdit_ || watched == authorEdit_ || watched == hintEdit_)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool newLine = watched == hintEdit_ && (key->modifiers() & Qt::ShiftModifier);
    if (key->key() == Qt::Key_Escape || (enter && !newLine)) {
      area_->setFocus(Qt::OtherFocusReason);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

EditorWindow::~EditorWindow() {
  // The history and the trial runner are children and go after the members: the
  // runner's thread must end first, and the history's last signals must not reach a
  // window that is half gone.
  delete trials_;
  history_->disconnect(this);
}

void EditorWindow::readSelections() {
  // An index of -1, which a combo box reports when it has no current item, is read as 0.
  const MapSettings shown{std::max(0, convictsList_->currentIndex()), std::max(0, speedList_->currentIndex())};
  // A change the user made is a step of its own; its redo sets what the lists show.
  if (shown != settings_) history_->push(new SettingsCommand(this, settings_, shown));
}

// The palette mark, preview picture, name and status text are all set from one code, which also
// indexes pictures_; codes outside 0 to kBrushCount - 1 change nothing.
void EditorWindow::selectBrush(int code) {
  if (code < 0 || code >= kBrushCount) return;
  selectedBrush_ = code;
  palette_->setCurrent(code);
  preview_->setPixmap(QPixmap::fromImage(pictures_[code]));
  const QString name = QString::fromStdString(brushName(uint8_t(code)));
  brushName_->setText(name);
  brushStatus_->setText(QString("Brush: %1 (%2)").arg(name, brushKey(uint8_t(code))));
}

// Meta changes bypass the history: the trimmed fields are compared with meta_, and updateTitle
// shows the modified mark through isModified.
void EditorWindow::readMeta() {
  levelfiles::MapMeta shown{titleEdit_->text().trimmed().toStdString(), hintEdit_->toPlainText().trimmed().toStdString(),
                            authorEdit_->text().trimmed().toStdString()};
  // A keystroke that leaves the trimmed text as it was, such as a trailing space, changes nothing.
  if (shown == meta_) return;
  meta_ = std::move(shown);
  updateTitle();
}

void EditorWindow::showMeta() {
  // The flag holds off the hint's textChanged handler while all three fields are refilled from
  // meta_.
  showingMeta_ = true;
  titleEdit_->setText(QString::fromStdString(meta_.title));
  authorEdit_->setText(QString::fromStdString(meta_.author));
  hintEdit_->setPlainText(QString::fromStdString(meta_.hint));
  showingMeta_ = false;
}

void EditorWindow::showSettings() {
  // Blocking the lists' signals keeps readSelections from pushing a second SettingsCommand for a
  // value that came from the history or a load.
  const QSignalBlocker convicts(convictsList_), speed(speedList_);
  convictsList_->setCurrentIndex(settings_.convictsIndex);
  speedList_->setCurrentIndex(settings_.speedIndex);
}

void EditorWindow::setSettingsFromHistory(const MapSettings& settings) {
  settings_ = settings;
  showSettings();
}

void EditorWindow::setCellFromHistory(int index, uint8_t code) {
  // strokeMove paints before it pushes, so the first redo of its command finds the code already
  // there and repaints nothing.
  if (grid_.codes[index] == code) return;
  grid_.codes[index] = code;
  area_->updateCell(index);
}

// Runs for each cell a held button crosses. paintCell applies the change to grid_ itself and
// returns false when nothing changed, and then no step is pushed. The step is named paint for the
// left button and erase otherwise.
void EditorWindow::strokeMove(int index, Qt::MouseButtons buttons) {
  const uint8_t before = grid_.codes[index];
  const bool left = buttons & Qt::LeftButton, right = buttons & Qt::RightButton;
  if (!paintCell(grid_, index, static_cast<uint8_t>(selectedBrush_), left, right)) return;
  area_->updateCell(index);
  // The first change of a press takes a fresh key and later ones reuse it, so mergeWith folds them
  // into one step until endStroke sets the key back to -1. E.g. a drag over 5 cells undoes as one
  // "paint 5 cells".
  if (strokeKey_ < 0) strokeKey_ = nextStrokeKey_++;
  history_->push(new CellsCommand(this, {{index, before, grid_.codes[index]}}, left ? "paint" : "erase", strokeKey_));
  // A step merged into the open stroke changes no index, so the status is re-read here.
  showCellStatus(statusCell_);
  // For the same reason, the modified mark is set here rather than left to mapChanged.
  setWindowModified(isModified());
}

// With the key at -1, the next painted cell opens a new step. fillFrom, cut, paste, move and
// mirror call this first, so a stroke's step ends before theirs.
void EditorWindow::endStroke() { strokeKey_ = -1; }

// Cell indexes run column by column, with x = index / kGridSize and y = index % kGridSize, and the
// corners may come in any order. E.g. with size 25, indexes 53 and 26 give x 1 to 2 and y 1 to 3.
void EditorWindow::paintRectangle(int fromIndex, int toIndex, bool erase) {
  const int n = levelfiles::kGridSize;
  const int x0 = std::min(fromIndex / n, toIndex / n), x1 = std::max(fromIndex / n, toIndex / n);
  const int y0 = std::min(fromIndex % n, toIndex % n), y1 = std::max(fromIndex % n, toIndex % n);
  std::vector<CellChange> changes;
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y) {
      // Each cell is painted on a copy of the unchanged grid and only its own code is recorded;
      // grid_ itself changes when the push runs the command's redo.
      EditorGrid after = grid_;
      const int index = levelfiles::cellIndex(x, y);
      if (paintCell(after, index, static_cast<uint8_t>(selectedBrush_), !erase, erase))
        changes.push_back({index, grid_.codes[index], after.codes[index]});
    }
  if (changes.empty()) return;
  // Key -1 means a rectangle never merges, so each one is its own undo step.
  history_->push(new CellsCommand(this, std::move(changes), erase ? "erase rectangle of" : "paint rectangle of", -1));
}

void EditorWindow::fillFrom(int index) {
  endStroke();
  std::vector<CellChange> changes;
  // Every cell of fillArea is tried against the grid before the fill, not against cells already
  // filled, and all changes form one "fill" step.
  for (int cell : fillArea(grid_, index)) {
    EditorGrid after = grid_;
    if (paintCell(after, cell, static_cast<uint8_t>(selectedBrush_), true, false))
      changes.push_back({cell, grid_.codes[cell], after.codes[cell]});
  }
  if (!changes.empty()) history_->push(new CellsCommand(this, std::move(changes), "fill", -1));
}

void EditorWindow::selectCells(int fromIndex, int toIndex) {
  const int n = levelfiles::kGridSize;
  // Either index below 0 clears the selection. Otherwise the rectangle, in cell coordinates, spans
  // both corners whichever way the drag went.
  if (fromIndex < 0 || toIndex < 0) selection_ = QRect();
  else
    selection_ = QRect(QPoint(std::min(fromIndex / n, toIndex / n), std::min(fromIndex % n, toIndex % n)),
                       QPoint(std::max(fromIndex / n, toIndex / n), std::max(fromIndex % n, toIndex % n)));
  area_->update();
}

bool EditorWindow::copySelection() {
  // Returns false with nothing selected, which also stops cutSelection.
  if (selection_.isEmpty()) return false;
  clipboard_.clear();
  for (int x = selection_.left(); x <= selection_.right(); ++x)
    for (int y = selection_.top(); y <= selection_.bottom(); ++y) clipboard_.push_back(grid_.at(x, y));
  // The size is kept so a paste knows the block's shape apart from the flat list.
  clipboardSize_ = selection_.size();
  statusBar()->showMessage(QString("Copied %1 x %2 cells").arg(selection_.width()).arg(selection_.height()), 3000);
  return true;
}

namespace {

// The changes that make `grid` read `after`, cell by cell.
std::vector<CellChange> changesTo(const EditorGrid& grid, const EditorGrid& after) {
  std::vector<CellChange> changes;
  // Every cell is compared, so changes paintCell makes beyond the cell it was given are recorded
  // too.
  for (int i = 0; i < levelfiles::kCellCount; ++i)
    if (after.codes[i] != grid.codes[i]) changes.push_back({i, grid.codes[i], after.codes[i]});
  return changes;
}

}  // namespace

void EditorWindow::cutSelection() {
  if (!copySelection()) return;
  endStroke();
  EditorGrid after = grid_;
  // Each selected cell is painted with the nothing brush on a copy. Cells paintCell leaves alone
  // stay, and only real differences form one "cut" step.
  for (int x = selection_.left(); x <= selection_.right(); ++x)
    for (int y = selection_.top(); y <= selection_.bottom(); ++y)
      paintCell(after, levelfiles::cellIndex(x, y), kNothingCode, true, false);
  std::vector<CellChange> changes = changesTo(grid_, after);
  if (!changes.empty()) history_->push(new CellsCommand(this, std::move(changes), "cut", -1));
}

void EditorWindow::pasteAt(int index) {
  // Nothing happens with an empty clipboard or an index outside the grid.
  if (clipboard_.empty() || index < 0 || index >= levelfiles::kCellCount) return;
  endStroke();
  const int left = index / levelfiles::kGridSize, top = index % levelfiles::kGridSize;
  EditorGrid after = grid_;
  size_t i = 0;
  // The block's top-left lands on index. Cells that fall off the grid are skipped, but i still
  // advances, so the rest keep their place.
  for (int x = left; x < left + clipboardSize_.width(); ++x)
    for (int y = top; y < top + clipboardSize_.height(); ++y, ++i)
      if (levelfiles::inGrid(x, y)) paintCell(after, levelfiles::cellIndex(x, y), clipboard_[i], true, false);
  // The new selection is the pasted block clipped to the 25 x 25 grid; e.g. a 4 x 4 block at (23,
  // 0) selects 2 x 4 cells.
  selection_ = QRect(left, top, clipboardSize_.width(), clipboardSize_.height()) & QRect(0, 0, 25, 25);
  area_->update();
  std::vector<CellChange> changes = changesTo(grid_, after);
  if (!changes.empty()) history_->push(new CellsCommand(this, std::move(changes), "paste", -1));
}

void EditorWindow::moveSelection(int dx, int dy) {
  if (selection_.isEmpty()) return;
  const QRect moved = selection_.translated(dx, dy);
  // A move that would take any selected cell off the grid is refused, so nothing is lost at the
  // edge.
  if (!QRect(0, 0, 25, 25).contains(moved)) return;
  endStroke();
  EditorGrid after = grid_;
  // The source is cleared first, and then the old codes, read from grid_ rather than the copy, are
  // written at the shifted place, so an overlapping move works. E.g. a 3-cell row moved right by 1
  // leaves only its leftmost cell painted with the nothing brush.
  for (int x = selection_.left(); x <= selection_.right(); ++x)
    for (int y = selection_.top(); y <= selection_.bottom(); ++y)
      paintCell(after, levelfiles::cellIndex(x, y), kNothingCode, true, false);
  for (int x = selection_.left(); x <= selection_.right(); ++x)
    for (int y = selection_.top(); y <= selection_.bottom(); ++y)
      paintCell(after, levelfiles::cellIndex(x + dx, y + dy), grid_.at(x, y), true, false);
  // The selection follows the cells, so repeated arrow presses keep moving the same block.
  selection_ = moved;
  area_->update();
  std::vector<CellChange> changes = changesTo(grid_, after);
  if (!changes.empty()) history_->push(new CellsCommand(this, std::move(changes), "move", -1));
}

void EditorWindow::mirrorMap(bool leftRight) {
  endStroke();
  // mirroredGrid makes the whole flipped map, and only differing cells go into the step, so a
  // symmetric map records none. The colon in the verb makes the text read e.g. "mirror left-right:
  // 40 cells".
  const EditorGrid mirrored = mirroredGrid(grid_, leftRight);
  std::vector<CellChange> changes;
  for (int i = 0; i < levelfiles::kCellCount; ++i)
    if (mirrored.codes[i] != grid_.codes[i]) changes.push_back({i, grid_.codes[i], mirrored.codes[i]});
  if (!changes.empty())
    history_->push(new CellsCommand(this, std::move(changes), leftRight ? "mirror left-right:" : "mirror up-down:", -1));
}

void EditorWindow::showCellStatus(int index) {
  // The index is kept so strokeMove and mapChanged can re-read the same cell after it changes; -1
  // clears the text.
  statusCell_ = index;
  if (index < 0) {
    cellStatus_->clear();
    return;
  }
  const int x = index / levelfiles::kGridSize, y = index % levelfiles::kGridSize;
  const uint8_t code = grid_.codes[index];
  // A gate cell is named as the gate whatever code it holds, and protected cells add "(fixed)".
  QString what = isGateCell(x, y) ? "Gate of the jail" : QString::fromStdString(brushName(code));
  if (isProtectedCell(x, y)) what += " (fixed)";
  cellStatus_->setText(QString("(%1, %2)  %3").arg(x).arg(y).arg(what));
}

void EditorWindow::checkMap() {
  // The checker reads cells only (stored or loaded headings alike), so the wall mesh a
  // save builds is left out: this runs on every painted cell.
  levelfiles::MapData map;
  for (int i = 0; i < levelfiles::kCellCount; ++i) map.cells[i] = cellForCode(grid_.codes[i]);
  // The same list korvana-level check prints: the problems, or the warnings of a map
  // without any.
  std::vector<MapProblem> found = editor::reviewMap(map);
  // An unchanged result leaves the list alone, so the selected row and the frame stay put while
  // painting elsewhere.
  if (found == problems_ && problemList_->count() == int(found.size())) return;
  // The frame stays on its cell while that cell still has a problem.
  const int framed = area_->highlight();
  problems_ = std::move(found);
  // With the list's signals blocked, clearing and refilling it does not move the frame through
  // currentRowChanged; the frame is set by hand below.
  const QSignalBlocker quiet(problemList_);
  problemList_->clear();
  int keep = -1;
  for (const MapProblem& p : problems_) {
    // The first problem on the framed cell is the row kept selected.
    if (levelfiles::cellIndex(p.x, p.y) == framed && keep < 0) keep = problemList_->count();
    problemList_->addItem(QString::fromStdString(describeProblem(p)));
  }
  // Row -1 clears the selection, and the frame goes too, when no problem remains on that cell.
  problemList_->setCurrentRow(keep);
  area_->setHighlight(keep >= 0 ? framed : -1);
  // The checker gives warnings only for a map with no problems, so any warning means the title
  // reads "none, warnings: n".
  const auto warnings = std::count_if(problems_.begin(), problems_.end(), [](const MapProblem& p) { return p.warning; });
  problemBox_->setTitle(problems_.empty() ? "Problems: none"
                        : warnings > 0    ? QString("Problems: none, warnings: %1").arg(warnings)
                                          : QString("Problems: %1").arg(problems_.size()));
}

int EditorWindow::highlightedCell() const { return area_->highlight(); }

void EditorWindow::mapChanged() {
  // The revision rises on every history index change; results of a trial started at an earlier
  // revision are then shown as being of an older map.
  ++mapRevision_;
  // Undo may have brought back the saved map.
  setWindowModified(isModified());
  // The cell under the pointer may have been painted or undone.
  showCellStatus(statusCell_);
  checkMap();
  showTrialResults();
}

bool EditorWindow::trialRunning() const { return trials_->running(); }

void EditorWindow::showTrialResults() {
  // While running, the first row without a result says running... and later empty rows say
  // waiting; when idle, an empty row says not tried.
  const bool running = trials_->running();
  const bool current = triedRevision_ == mapRevision_;
  bool waiting = false, won = false;
  for (int i = 0; i < 3; ++i) {
    const std::optional<TrialResult>& r = trialResults_[i];
    QString text = QString::fromStdString(difficultyLabel(i + 1)) + ": ";
    if (r) {
      text += QString::fromStdString(describeTrial(*r));
      const std::string alone = describeWithoutClicks(*r);
      if (!alone.empty()) text += "; " + QString::fromStdString(alone);
    }
    else if (!running) text += "not tried";
    else text += waiting ? "waiting" : "running...";
    // Set after the row's text, so only rows after the first empty one read waiting.
    waiting = waiting || (running && !r);
    won = won || (r && r->outcome == TrialOutcome::Won);
    trialList_->item(i)->setText(text);
  }
  // The title marks results as being of an older map only after a trial has been started
  // (triedRevision_ of 0 or more).
  trialBox_->setTitle(triedRevision_ < 0 || current ? "Trial runs" : "Trial runs (of an older map)");
  tryButton_->setText(running ? "Cancel (F5)" : "Try (F5)");
  tryAction_->setText(running ? "&Cancel the trial runs" : "&Try the map");
  // Saving a solution needs a won run of the current revision with nothing running; watching also
  // needs a recorded replay.
  const bool solution = !running && won && current;
  saveSolutionButton_->setEnabled(solution);
  saveSolutionAction_->setEnabled(solution);
  watchButton_->setEnabled(solution && solutionRun());
  watchAction_->setEnabled(watchButton_->isEnabled());
}

const TrialResult* EditorWindow::solutionRun() const {
  // The hardest won run, when it was recorded.
  const TrialResult* best = nullptr;
  // Rows run in difficulty order, so the last won row with a replay is the one kept; a win without
  // a replay is passed over.
  for (const std::optional<TrialResult>& r : trialResults_)
    if (r && r->outcome == TrialOutcome::Won && !r->replay.empty()) best = &*r;
  return best;
}

bool EditorWindow::watchSolutionCommand() {
  const TrialResult* best = solutionRun();
  // With nothing current to show, returns false without a message. The temporary folder is made
  // once and shared with playCommand.
  if (!best || triedRevision_ != mapRevision_ || trials_->running()) return false;
  const QString game = QDir(gameFolder_).filePath(kGameProgram);
  if (!QFileInfo(game).isExecutable()) {
    QMessageBox::warning(this, kWindowTitle, QString("The game was not found at %1.").arg(game));
    return false;
  }
  // The XXXXXX part is replaced with a unique name; the folder lasts as long as playFolder_ holds
  // it.
  if (!playFolder_) playFolder_ = std::make_unique<QTemporaryDir>(QDir::temp().filePath("gridwright-play-XXXXXX"));
  // Named from the map's file: e.g. maze.lvx gives maze_solution_, then the difficulty's name,
  // ending in .kvr.
  const QString path = playFolder_->filePath(QFileInfo(currentMapPath_).completeBaseName() + "_solution_" +
                                             difficultyName(best->difficulty) + ".kvr");
  std::string error;
  if (!playFolder_->isValid() || !writeFileReplacing(path.toStdString(), best->replay, &error)) {
    QMessageBox::warning(this, kWindowTitle,
                         QString("The solution could not be written.\n%1")
                             .arg(playFolder_->isValid() ? QString::fromStdString(error) : playFolder_->errorString()));
    return false;
  }
  // The game runs detached, in a window, on the replay, started in its own folder; the editor does
  // not wait for it.
  if (!QProcess::startDetached(game, {"--window", "--replay", path}, gameFolder_)) {
    QMessageBox::warning(this, kWindowTitle, QString("The game could not be started from %1.").arg(game));
    return false;
  }
  watchedReplayPath_ = path;
  statusBar()->showMessage(QString("The game shows the %1 solution").arg(difficultyName(best->difficulty)), 5000);
  return true;
}

void EditorWindow::tryMapCommand() {
  // The same command cancels a running batch; the runner's end callback then updates the rows and
  // the bar.
  if (trials_->running()) {
    trials_->cancel();
    return;
  }
  trialResults_ = {};
  // The batch is tied to the current revision, and the cleared results show as running or waiting
  // until reports come in.
  triedRevision_ = mapRevision_;
  trialProgress_->setValue(0);
  // The runs are recorded on the file a save would write, so the game's viewer can show
  // the winning one.
  // The viewer shows the name the game would: the map's title, else its file's name.
  trials_->start(mapAsLoaded(grid_, settings_), mapFileBytes(), mapShownName());
  showTrialResults();
}

std::vector<uint8_t> EditorWindow::mapFileBytes() const {
  std::vector<uint8_t> file;
  // The map content is deflated at level 9 and the meta is added by withMapMeta; a failed deflate
  // gives an empty vector.
  if (levelfiles::deflateMemory(mapContent(grid_, settings_), file, 9) != 0) return {};
  return levelfiles::withMapMeta(file, meta_);
}

std::string EditorWindow::mapShownName() const {
  // Uses the title when set, else "New map" for an unnamed map, else the file's base name; e.g.
  // maze.lvx with no title gives maze.
  if (!meta_.title.empty()) return meta_.title;
  return currentMapPath_ == kUnnamedMapPath ? std::string("New map")
                                            : QFileInfo(currentMapPath_).completeBaseName().toStdString();
}

EditorWindow::SaveResult EditorWindow::saveSolutionCommand() {
  // Unlike solutionRun, a won row counts here with or without a replay, because only its clicks
  // are written.
  const TrialResult* best = nullptr;
  for (const std::optional<TrialResult>& r : trialResults_)
    if (r && r->outcome == TrialOutcome::Won) best = &*r;
  if (!best || triedRevision_ != mapRevision_ || trials_->running()) return SaveResult::Cancelled;
  const QFileInfo map(currentMapPath_);
  QFileDialog dialog(this);
  dialog.setNameFilters({"Clicks files (*.clicks)", "All files (*)"});
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Only a named map's folder is used as the start; the suggested name is the map's base name with
  // .clicks.
  if (currentMapPath_ != kUnnamedMapPath) dialog.setDirectory(map.absolutePath());
  dialog.selectFile(map.completeBaseName() + ".clicks");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return SaveResult::Cancelled;
  // formatClicks is given no clicks and a describing line; the won run's own clicks follow it in
  // the file.
  const std::string text =
      gameplay::formatClicks({}, "frame x y button: a winning run at " + std::string(difficultyName(best->difficulty)) +
                                     " difficulty; korvana-sim MAP.lvx --difficulty " +
                                     std::to_string(best->difficulty) + " --clicks FILE replays it") +
      best->clicks;
  std::string error;
  if (writeFileReplacing(dialog.selectedFiles().first().toStdString(), std::vector<uint8_t>(text.begin(), text.end()),
                         &error))
    return SaveResult::Saved;
  QMessageBox::warning(this, kWindowTitle, QString("The solution was not saved.\n%1").arg(QString::fromStdString(error)));
  return SaveResult::Failed;
}

QString EditorWindow::playedMapPath() const { return playedMapPath_; }

bool EditorWindow::playCommand() {
  const QString game = QDir(gameFolder_).filePath(kGameProgram);
  if (!QFileInfo(game).isExecutable()) {
    QMessageBox::warning(this, kWindowTitle, QString("The game was not found at %1.").arg(game));
    return false;
  }
  // The game shows the map's name, so the file keeps it; the folder lives as long as
  // the editor.
  if (!playFolder_) playFolder_ = std::make_unique<QTemporaryDir>(QDir::temp().filePath("gridwright-play-XXXXXX"));
  // The map's file name is kept, so the game shows it; .lvx is added when missing, and MAZE.LVX is
  // kept as it is.
  QString name = QFileInfo(currentMapPath_).fileName();
  if (!name.endsWith(".lvx", Qt::CaseInsensitive)) name += ".lvx";
  const QString path = playFolder_->filePath(name);
  std::string error;
  // The map is written with its meta into the temporary folder; a folder that could not be made is
  // reported with its own error text.
  if (!playFolder_->isValid() || !saveMap(path.toStdString(), grid_, settings_, meta_, &error)) {
    QMessageBox::warning(this, kWindowTitle,
                         QString("The map for the game could not be written.\n%1")
                             .arg(playFolder_->isValid() ? QString::fromStdString(error) : playFolder_->errorString()));
    return false;
  }
  if (!QProcess::startDetached(game, {"--window", "--map", path}, gameFolder_)) {
    QMessageBox::warning(this, kWindowTitle, QString("The game could not be started from %1.").arg(game));
    return false;
  }
  // The written path is kept for playedMapPath().
  playedMapPath_ = path;
  statusBar()->showMessage(QString("The game starts on %1").arg(name), 5000);
  return true;
}

void EditorWindow::updateTitle() {
  // Qt shows "[*]" as "*" while the window is modified and hides it otherwise.
  const QString name = currentMapPath_ == kUnnamedMapPath ? QString("new map") : QFileInfo(currentMapPath_).fileName();
  setWindowTitle(QString(kWindowTitle) + " - " + name + "[*]");
  setWindowModified(isModified());
}

bool EditorWindow::isModified() const {
  // Compares with the copies markSaved took rather than with the undo stack's clean index. Meta
  // edits, which bypass the history, therefore count, and undoing back to the saved map clears the
  // mark.
  return grid_.codes != savedGrid_.codes || settings_ != savedSettings_ || meta_ != savedMeta_;
}

void EditorWindow::markSaved() {
  savedGrid_ = grid_;
  savedSettings_ = settings_;
  savedMeta_ = meta_;
  // setClean moves the stack's clean index here too, so its cleanChanged keeps the title in step
  // with later undo and redo.
  history_->setClean();
  updateTitle();
}

// Called after grid_, settings_ and meta_ hold the new map. History is cleared so undo cannot
// reach the old map, the new map counts as saved, and the old autosave goes.
void EditorWindow::mapReplaced() {
  endStroke();
  showMeta();
  history_->clear();
  markSaved();
  removeAutosave();
  area_->update();
  updateTitle();
  // Results of the map that was here say nothing about this one.
  trials_->cancel();
  trialResults_ = {};
  // Revision -1 makes late callbacks of the cancelled batch drop their reports.
  triedRevision_ = -1;
  trialProgress_->setValue(0);
  // Runs last, so the revision, problems and trial rows all reflect the new map.
  mapChanged();
}

// True lets the caller replace or close the map: it was unmodified, saved or discarded. Cancel,
// Escape, and a save that fails or is cancelled, all return false.
bool EditorWindow::maySetAsideMap() {
  // A map that undo brought back to its saved state has nothing to lose.
  if (!isModified()) return true;
  QMessageBox ask(QMessageBox::Warning, kWindowTitle, "The map has unsaved changes.\nDo you want to save them?",
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  ask.setDefaultButton(QMessageBox::Save);
  switch (ask.exec()) {
    // Saving an unnamed map goes through Save as, whose dialog can still be cancelled.
    case QMessageBox::Save: return saveMapCommand() == SaveResult::Saved;
    case QMessageBox::Discard: return true;
    default: return false;
  }
}

void EditorWindow::newMap() {
  // Runs only when the old map may go; the meta is emptied before mapReplaced refills the fields
  // from it.
  if (!maySetAsideMap()) return;
  currentMapPath_ = kUnnamedMapPath;
  readyNewGrid(grid_);
  meta_ = {};
  mapReplaced();
}

QString installedMapFolder(const QString& programFolder, const QString& dataHome) {
  // Recognises an installed layout, with the program in <prefix>/bin beside
  // <prefix>/share/korvana; the maps then live in korvana/levels under the user's data folder. Any
  // other layout, or no data folder, gives an empty string.
  QDir prefix(programFolder);
  if (prefix.dirName() != "bin" || !prefix.cdUp() || !QFileInfo(prefix.filePath("share/korvana")).isDir() ||
      dataHome.isEmpty())
    return {};
  return QDir(dataHome).filePath("korvana/levels");
}

QString EditorWindow::chooseFile(bool forSaving) {
  QFileDialog dialog(this);
  // The folder last used (in this run or an earlier one), else the maps the game lists.
  const QString last = lastFolder();
  // mkpath creates the game's map folder when it is missing, so the dialog can open in it.
  if (!last.isEmpty()) dialog.setDirectory(last);
  else if (!mapFolder_.isEmpty() && QDir().mkpath(mapFolder_)) dialog.setDirectory(mapFolder_);
  dialog.setNameFilters({"Korvana map (*.lvx)", "All files (*)"});
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  // The name field starts empty, or with the map's own name when saving a named map: a
  // pattern there would become the name of the file.
  if (forSaving) {
    if (currentMapPath_ != kUnnamedMapPath) {
      dialog.setDirectory(QFileInfo(currentMapPath_).absolutePath());
      dialog.selectFile(QFileInfo(currentMapPath_).fileName());
    }
    dialog.setDefaultSuffix("lvx");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog does not ask before replacing an existing file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  // An empty string means cancelled.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

void EditorWindow::loadMapCommand() {
  if (!maySetAsideMap()) return;
  const QString path = chooseFile(false);
  // A cancelled dialog keeps the map on screen.
  if (path.isEmpty()) return;
  loadMapFile(path);
}

bool EditorWindow::loadMapFile(const QString& path) {
  // Loading into copies leaves grid_, settings_ and meta_ untouched when the file cannot be read.
  EditorGrid grid = grid_;
  MapSettings settings = settings_;
  levelfiles::MapMeta meta;
  std::string error;
  if (!loadMap(path.toStdString(), grid, settings, &meta, &error)) {
    // The map on screen stays, and so does its name: a later Save must not write it
    // over the file that could not be read.
    QMessageBox::warning(this, kWindowTitle, QString("The map could not be loaded.\n%1").arg(QString::fromStdString(error)));
    // A recent entry whose file is gone is dropped; one that exists but fails to load stays.
    if (!QFileInfo::exists(path)) forgetRecentMap(path);
    return false;
  }
  currentMapPath_ = path;
  grid_ = grid;
  settings_ = settings;
  meta_ = std::move(meta);
  // The lists are updated before mapReplaced, which does not re-read settings_ into them.
  showSettings();
  mapReplaced();
  rememberRecentMap(path);
  return true;
}

EditorWindow::SaveResult EditorWindow::saveTo(const QString& path) {
  std::string error;
  // On success, the saved copies are updated, the autosave is deleted and the path moves to the
  // top of the recent list; on failure, only the warning happens.
  if (saveMap(path.toStdString(), grid_, settings_, meta_, &error)) {
    markSaved();
    removeAutosave();
    rememberRecentMap(path);
    return SaveResult::Saved;
  }
  QMessageBox::warning(this, kWindowTitle,
                       QString("The map was not saved.\n%1").arg(QString::fromStdString(error)));
  return SaveResult::Failed;
}

EditorWindow::SaveResult EditorWindow::saveMapCommand() {
  // An unnamed map has no file to write to, so Save becomes Save as.
  if (currentMapPath_ == kUnnamedMapPath) return saveMapAsCommand();
  return saveTo(currentMapPath_);
}

EditorWindow::SaveResult EditorWindow::saveMapAsCommand() {
  QString path = chooseFile(true);
  if (path.isEmpty()) return SaveResult::Cancelled;
  // The game lists only ".lvx" files: a name typed without an extension gets it.
  if (QFileInfo(path).suffix().isEmpty()) path += ".lvx";
  // Clearing a title clash may change meta_.title; cancelling that prompt cancels the save.
  if (!titleUniqueIn(path)) return SaveResult::Cancelled;
  // The window takes the new name before the write.
  currentMapPath_ = path;
  updateTitle();
  return saveTo(path);
}

QString titleHolder(const QString& target, const std::string& title) {
  // An empty title never clashes. Other .lvx files of the target's folder are compared by their
  // stored title, passing over the target itself and files whose meta cannot be read; the first
  // holder's file name is returned.
  if (title.empty()) return {};
  const QFileInfo saved(target);
  for (const QFileInfo& other : saved.absoluteDir().entryInfoList({"*.lvx"}, QDir::Files)) {
    if (other.absoluteFilePath() == saved.absoluteFilePath()) continue;
    const auto meta = levelfiles::readMapMetaFile(other.absoluteFilePath().toStdString());
    if (meta && meta->title == title) return other.fileName();
  }
  return {};
}

bool EditorWindow::titleUniqueIn(const QString& path) {
  // The game's custom list shows titles: two maps of one folder with the same title
  // would read alike there.
  for (QString holder = titleHolder(path, meta_.title); !holder.isEmpty(); holder = titleHolder(path, meta_.title)) {
    QString suggestion;
    for (int n = 2; suggestion.isEmpty() || !titleHolder(path, suggestion.toStdString()).isEmpty(); ++n)
      suggestion = QString::fromStdString(meta_.title) + " " + QString::number(n);
    bool ok = false;
    const QString title = QInputDialog::getText(
        this, "New title",
        QString("%1 in this folder is titled \"%2\" too; the game's list would show both alike.\n"
                "Title of %3:")
            .arg(holder, QString::fromStdString(meta_.title), QFileInfo(path).fileName()),
        QLineEdit::Normal, suggestion, &ok);
    // Cancel stops Save as without writing.
    if (!ok) return false;
    meta_.title = title.trimmed().toStdString();
    showMeta();
    updateTitle();
  }
  return true;
}

QStringList EditorWindow::recentMaps() const { return userSettings().value(kRecentKey).toStringList(); }

QString EditorWindow::lastFolder() const {
  const QString folder = userSettings().value(kLastFolderKey).toString();
  // A remembered folder that no longer exists reads as none.
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void EditorWindow::rememberRecentMap(const QString& path) {
  // Absolute paths keep one file reached by two routes from appearing twice; the newest goes first
  // and the list is cut to kRecentMapsShown.
  const QString full = QFileInfo(path).absoluteFilePath();
  userSettings().setValue(kLastFolderKey, QFileInfo(path).absolutePath());
  QStringList maps = recentMaps();
  maps.removeAll(full);
  maps.prepend(full);
  while (maps.size() > kRecentMapsShown) maps.removeLast();
  userSettings().setValue(kRecentKey, maps);
  fillRecentMenu();
}

void EditorWindow::forgetRecentMap(const QString& path) {
  QStringList maps = recentMaps();
  // Nothing is rewritten when the path was not listed.
  if (maps.removeAll(QFileInfo(path).absoluteFilePath()) == 0) return;
  userSettings().setValue(kRecentKey, maps);
  fillRecentMenu();
}

void EditorWindow::fillRecentMenu() {
  // The maps stand between Settings and Exit, under a separator of their own; with
  // none the menu is the plain one.
  qDeleteAll(recentActions_);
  recentActions_.clear();
  const QStringList maps = recentMaps();
  if (maps.isEmpty()) return;
  // The separator goes into recentActions_ too, so the next refill deletes it with the entries.
  recentActions_ << fileMenu_->insertSeparator(exitSeparator_);
  QStringList names;
  for (const QString& path : maps) names << QFileInfo(path).fileName();
  for (int i = 0; i < maps.size(); ++i) {
    const QString path = maps[i];
    // A name that stands more than once gets its folder, shortened in the middle.
    QString shown = names[i];
    // E.g. two maps named maze.lvx from different folders both get their folder, cut in the middle
    // to 260 pixels.
    if (names.count(names[i]) > 1)
      shown += "  (" + fontMetrics().elidedText(QFileInfo(path).absolutePath(), Qt::ElideMiddle, 260) + ")";
    // &1 to &N give the entries number keys, and each & of a name is doubled so it shows as itself
    // rather than marking a key.
    auto* action = new QAction(QString("&%1 %2").arg(i + 1).arg(shown.replace("&", "&&")), fileMenu_);
    action->setObjectName(QString("actionRecent%1").arg(i + 1));
    action->setToolTip(path);
    action->setStatusTip(path);
    // The path is captured by value because maps is local to this call.
    connect(action, &QAction::triggered, this, [this, path] {
      if (maySetAsideMap()) loadMapFile(path);
    });
    fileMenu_->insertAction(exitSeparator_, action);
    recentActions_ << action;
  }
}

void EditorWindow::closeEvent(QCloseEvent* event) {
  // The same question as New and Load: Cancel, Escape or the box's own close keep the
  // editor open with the map as it is.
  if (!maySetAsideMap()) {
    event->ignore();
    return;
  }
  // Closing means the map was saved or discarded, so this editor's autosave is no longer wanted.
  removeAutosave();
  event->accept();
}

namespace {

// One editor's autosave: session-PID.lvx (the map, with its title, hint and author),
// session-PID.path (the file it belongs to, empty for a new map) and session-PID.lock
// (held while that editor runs, so another start leaves its work alone).
constexpr const char* kAutosavePrefix = "session-";

}  // namespace

void EditorWindow::setAutosaveFolder(const QString& folder) {
  // Moving to another folder first drops the old autosave and its lock.
  if (autosaveLock_) {
    removeAutosave();
    autosaveLock_.reset();
  }
  autosaveFolder_ = folder;
  if (folder.isEmpty() || !QDir().mkpath(folder)) return;
  autosaveLock_ = std::make_unique<QLockFile>(
      QDir(folder).filePath(QString("%1%2.lock").arg(kAutosavePrefix).arg(QCoreApplication::applicationPid())));
  // A stale time of 0 turns off the age rule, and tryLock(0) returns at once; without the lock,
  // autosaveNow never writes.
  autosaveLock_->setStaleLockTime(0);
  if (!autosaveLock_->tryLock(0)) autosaveLock_.reset();
}

QString EditorWindow::autosavePath() const {
  if (autosaveFolder_.isEmpty()) return {};
  // E.g. process 4242 writes session-4242.lvx, with session-4242.path and session-4242.lock beside
  // it.
  return QDir(autosaveFolder_).filePath(QString("%1%2.lvx").arg(kAutosavePrefix).arg(QCoreApplication::applicationPid()));
}

void EditorWindow::autosaveNow() {
  if (!autosaveLock_) return;
  // An unmodified map, such as one undone back to its saved state, has its autosave removed, so no
  // stale work is offered later.
  if (!isModified()) {
    removeAutosave();
    return;
  }
  const QString path = autosavePath();
  // The owner is the absolute path of the map's file, left empty for an unnamed map.
  const QString owner = currentMapPath_ == kUnnamedMapPath ? QString() : QFileInfo(currentMapPath_).absoluteFilePath();
  const QByteArray name = owner.toUtf8();
  std::string error;
  // The map first: a path file without its map is never offered.
  if (!saveMap(path.toStdString(), grid_, settings_, meta_, &error) ||
      !writeFileReplacing((path.chopped(4) + ".path").toStdString(), std::vector<uint8_t>(name.begin(), name.end()),
                          &error))
    statusBar()->showMessage(QString("Autosave failed: %1").arg(QString::fromStdString(error)), 10000);
}

void EditorWindow::removeAutosave() {
  const QString path = autosavePath();
  if (path.isEmpty()) return;
  QFile::remove(path);
  // chopped(4) drops .lvx to reach the .path file; the lock file stays while this editor runs.
  QFile::remove(path.chopped(4) + ".path");
}

bool EditorWindow::offerRecoveredWork() {
  // Walks other editors' autosaves newest first and returns true after restoring one; returns
  // false when there is none or the user cancels.
  if (autosaveFolder_.isEmpty()) return false;
  const QDir dir(autosaveFolder_);
  const QString own = QFileInfo(autosavePath()).fileName();
  for (const QFileInfo& found : dir.entryInfoList({QString(kAutosavePrefix) + "*.lvx"}, QDir::Files, QDir::Time)) {
    // This editor's own files are skipped.
    if (found.fileName() == own) continue;
    const QString stem = found.absoluteFilePath().chopped(4);
    QLockFile lock(stem + ".lock");
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) continue;  // its editor still runs
    const auto forget = [&] {
      QFile::remove(found.absoluteFilePath());
      QFile::remove(stem + ".path");
    };
    EditorGrid grid;
    MapSettings settings;
    levelfiles::MapMeta meta;
    // An autosave that cannot be read is deleted and the search goes on.
    if (!loadMap(found.absoluteFilePath().toStdString(), grid, settings, &meta)) {
      forget();
      continue;
    }
    QFile pathFile(stem + ".path");
    // A missing or unreadable path file counts as a new map.
    const QString owner = pathFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(pathFile.readAll()) : QString();
    const QString shown = owner.isEmpty() ? QString("a new map") : QFileInfo(owner).fileName();
    QMessageBox ask(QMessageBox::Question, kWindowTitle,
                    QString("gridwright ended without saving the changes to %1 (autosaved at %2).\n"
                            "Restore them?")
                        .arg(shown, found.lastModified().toString("yyyy-MM-dd hh:mm")),
                    QMessageBox::NoButton, this);
    QPushButton* restore = ask.addButton("Restore", QMessageBox::AcceptRole);
    QPushButton* discard = ask.addButton(QMessageBox::Discard);
    ask.addButton(QMessageBox::Cancel);
    ask.setDefaultButton(restore);
    ask.exec();
    // Discard deletes that autosave and goes on to the next one.
    if (ask.clickedButton() == discard) {
      forget();
      continue;
    }
    // Cancel (or Escape) keeps the work for the next start.
    if (ask.clickedButton() != restore || !maySetAsideMap()) return false;
    // The restored work is an unsaved change of its file (of a new map when it had none
    // or the file is gone), so the window shows it modified and a save writes it there.
    EditorGrid base;
    MapSettings baseSettings;
    levelfiles::MapMeta baseMeta;
    readyNewGrid(base);
    // The owning file, reloaded from disk, becomes the base; if it is gone or unreadable, a new
    // grid with default settings and empty meta takes its place.
    if (owner.isEmpty() || !loadMap(owner.toStdString(), base, baseSettings, &baseMeta)) {
      readyNewGrid(base);
      baseSettings = {};
      baseMeta = {};
    }
    currentMapPath_ = owner.isEmpty() ? QString(kUnnamedMapPath) : owner;
    grid_ = base;
    settings_ = baseSettings;
    meta_ = baseMeta;
    // mapReplaced makes the base the saved state. Only then are the recovered grid, settings and
    // meta put in, so isModified compares them with the file.
    mapReplaced();
    grid_ = grid;
    settings_ = settings;
    meta_ = meta;
    showSettings();
    showMeta();
    area_->update();
    // mapChanged re-checks the recovered map and refreshes the trial rows, since no history step
    // ran.
    mapChanged();
    updateTitle();
    // The other editor's files go, and this editor writes its own autosave at once, so the work is
    // on disk again under this editor's name.
    forget();
    autosaveNow();
    return true;
  }
  return false;
}

QString EditorWindow::webHost() const {
  QString host = userSettings().value(kPublishHostKey).toString().trimmed();
  while (host.endsWith('/')) host.chop(1);
  return host;
}

bool EditorWindow::settingsCommand() {
  QDialog dialog(this);
  dialog.setObjectName("settingsDialog");
  dialog.setWindowTitle("Settings");
  auto* form = new QFormLayout(&dialog);
  auto* hostEdit = new QLineEdit(webHost(), &dialog);
  hostEdit->setObjectName("webHostEdit");
  hostEdit->setPlaceholderText("http://host:port");
  hostEdit->setMinimumWidth(320);
  hostEdit->setToolTip("The web host File > Publish sends maps to.");
  form->addRow("Web host", hostEdit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // The dialog stays open on a host it refuses; an empty host is allowed and removes the setting.
  connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, hostEdit] {
    const QString host = hostEdit->text().trimmed();
    const QUrl url(host, QUrl::StrictMode);
    // Only a web address: the host's pages and answers are spoken over HTTP.
    if (!host.isEmpty() && (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") ||
                            url.host().isEmpty() || url.hasQuery() || url.hasFragment())) {
      QMessageBox::warning(&dialog, kWindowTitle,
                           QString("\"%1\" is not a web host: give it as http://name or https://name, with :port "
                                   "when it has one.")
                               .arg(host));
      return;
    }
    dialog.accept();
  });
  if (dialog.exec() != QDialog::Accepted) return false;
  // Saved the same way webHost reads it: trimmed and without trailing slashes.
  QString host = hostEdit->text().trimmed();
  while (host.endsWith('/')) host.chop(1);
  QSettings settings = userSettings();
  if (host.isEmpty()) settings.remove(kPublishHostKey);
  else settings.setValue(kPublishHostKey, host);
  return true;
}

PublishDialog* EditorWindow::publishDialog() const { return publishDialog_.data(); }

std::vector<uint8_t> EditorWindow::publishRun(const std::vector<uint8_t>& mapFile, const QString& runFile,
                                              std::string& reason) {
  std::vector<uint8_t> proof;
  // Returns the proof run, or empty with reason set. With no run file, it is the trial's hard run
  // of the current revision; a .clicks file is played here against the map; any other file is read
  // as it is, up to kMaxProofBytes.
  if (runFile.isEmpty()) {
    // The trial's run at hard, of the map as it stands: a changed grid or setting needs
    // Try again; a changed title, author or hint does not change the play.
    const std::optional<TrialResult>& hard = trialResults_[kPublishDifficulty - 1];
    if (trials_->running() || triedRevision_ != mapRevision_ || !hard || hard->outcome != TrialOutcome::Won ||
        hard->replay.empty()) {
      reason = "no won run at hard: press Try (F5), or choose a run file";
      return {};
    }
    proof = hard->replay;
  } else if (runFile.endsWith(gameplay::kClicksExtension, Qt::CaseInsensitive)) {
    std::vector<gameplay::ReplayClick> clicks;
    if (!gameplay::readClicksFile(runFile.toStdString(), clicks, reason)) return {};
    TrialControl control;
    control.givenClicks = std::move(clicks);
    control.replayMapFile = mapFile;
    control.replayName = mapShownName();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // tryMap plays the given clicks at the publish difficulty, with the map file and shown name
    // given for its replay; the result returns at once, skipping the restamp below.
    proof = tryMap(mapAsLoaded(grid_, settings_), kPublishDifficulty, control).replay;
    QApplication::restoreOverrideCursor();
    if (proof.empty()) reason = "the clicks of " + runFile.toStdString() + " could not be played";
    return proof;
  } else {
    auto bytes = common::readWholeFile(runFile.toStdString(), kMaxProofBytes);
    if (!bytes) {
      reason = "cannot read the run " + runFile.toStdString() + " (or it is larger than " +
               std::to_string(kMaxProofBytes) + " bytes)";
      return {};
    }
    proof = std::move(*bytes);
  }
  // A run made before the title, author or hint changed is moved onto the file as it is
  // now; one of other cells is left as it is, for the check to say so.
  std::string ignored;
  // A failed restamp leaves the run as it was.
  if (auto restamped = restampProof(proof, mapFile, mapShownName(), ignored)) proof = std::move(*restamped);
  return proof;
}

PublishDialog* EditorWindow::publishCommand(const QString& runFile) {
  // The open stroke is closed and the fields are read, so the upload holds the map as typed.
  endStroke();
  readMeta();
  PublishUpload upload;
  upload.map = mapFileBytes();
  std::vector<std::string> reasons;
  std::string runReason;
  upload.proof = publishRun(upload.map, runFile, runReason);
  PublicationCheck check;
  if (!upload.proof.empty()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The full check runs only with a run in hand; it gives the title, author and click count
    // shown in the summary.
    check = checkPublication(upload, gameplay::ReplayBounds{});
    QApplication::restoreOverrideCursor();
    reasons = check.reasons;
  } else {
    // Without a run the map is still checked, so that one box says everything missing.
    reasons = publishedMapFileProblems(upload.map);
    for (const MapProblem& p : problems_)
      if (!p.warning) reasons.push_back(describeProblem(p));
    reasons.push_back(runReason);
  }
  const QString host = webHost();
  // A missing host is one more reason in the same list.
  if (host.isEmpty()) reasons.push_back("no web host: set one in File > Settings...");
  if (!reasons.empty()) {
    // Any reason stops the upload, and all of them are listed in one box.
    statusLine("publish refused " + joinedReasons(reasons));
    QString text = "The map cannot be published yet:";
    for (const std::string& r : reasons) text += "\n- " + QString::fromStdString(r);
    QMessageBox box(QMessageBox::Warning, kWindowTitle, text, QMessageBox::Ok, this);
    box.setObjectName("publishProblems");
    box.setTextFormat(Qt::PlainText);
    QPushButton* choose = nullptr;
    // The run-file button is offered only when no run was found and none was given, so a chosen
    // file that also fails is not asked for again.
    if (upload.proof.empty() && runFile.isEmpty()) choose = box.addButton("Choose a run file...", QMessageBox::ActionRole);
    box.exec();
    if (!choose || box.clickedButton() != choose) return nullptr;
    QFileDialog dialog(this, "The run that wins the map at hard");
    dialog.setNameFilters({"Runs (*.kvr *.clicks)", "Replays (*.kvr)", "Clicks files (*.clicks)", "All files (*)"});
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (currentMapPath_ != kUnnamedMapPath) dialog.setDirectory(QFileInfo(currentMapPath_).absolutePath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return nullptr;
    // Starts over with the chosen file as the run.
    return publishCommand(dialog.selectedFiles().first());
  }
  const std::vector<uint8_t> body = encodePublishUpload(upload);
  const QString summary =
      QString("\"%1\" by %2, with a run that wins it at hard (%3 clicks).")
          .arg(QString::fromStdString(check.meta.title), QString::fromStdString(check.meta.author))
          .arg(check.clicks);
  // Only one publish dialog is open at a time: the previous one closes and, with WA_DeleteOnClose,
  // deletes itself.
  if (publishDialog_) publishDialog_->close();
  auto* dialog = new PublishDialog(this, summary, host, QByteArray(reinterpret_cast<const char*>(body.data()),
                                                                   qsizetype(body.size())));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Window-modal: the editor window takes no input while the dialog is open.
  dialog->setWindowModality(Qt::WindowModal);
  publishDialog_ = dialog;
  dialog->show();
  return dialog;
}

}  // namespace editor

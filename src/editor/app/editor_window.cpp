#include "editor/app/editor_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

#include "editor/map_io.h"

namespace editor {

// The client area: paints the 625 cells and takes the mouse movements that paint them.
// The captions and lists are its children; everything else of the area belongs to it,
// so a drag that starts beside the grid paints once it reaches a cell.
class GridArea : public QWidget {
 public:
  explicit GridArea(EditorWindow* window) : QWidget(window), window_(window) {}

  void updateCell(int index) {
    const int x = index / levelfiles::kGridSize, y = index % levelfiles::kGridSize;
    update(kGridOrigin + kCellPixels * x, kGridOrigin + kCellPixels * y, kCellPixels, kCellPixels);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    const QRect dirty = event->rect();
    for (int x = 0; x < levelfiles::kGridSize; ++x) {
      for (int y = 0; y < levelfiles::kGridSize; ++y) {
        const QRect cell(kGridOrigin + kCellPixels * x, kGridOrigin + kCellPixels * y, kCellPixels, kCellPixels);
        if (!dirty.intersects(cell)) continue;
        const uint8_t code = window_->grid_.at(x, y);
        if (code < kPictureCount) p.drawImage(cell.topLeft(), window_->pictures_[code]);
      }
    }
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    const QPoint pos = event->position().toPoint();
    const int index = hitTestCell(pos.x(), pos.y());
    if (index < 0) return;
    const Qt::MouseButtons buttons = event->buttons();
    if (paintCell(window_->grid_, index, static_cast<uint8_t>(window_->selectedBrush_),
                  buttons & Qt::LeftButton, buttons & Qt::RightButton))
      updateCell(index);
  }

 private:
  EditorWindow* window_;
};

namespace {

QComboBox* makeList(QWidget* parent, int top, const QStringList& items) {
  auto* list = new QComboBox(parent);
  list->addItems(items);
  list->setMaxVisibleItems(items.size());
  list->setGeometry(725, top, 150, 22);
  list->setCurrentIndex(0);
  return list;
}

QLabel* makeCaption(QWidget* parent, const QString& text, int left, int top, int width) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(left, top, width, 20);
  return label;
}

}  // namespace

EditorWindow::EditorWindow(QWidget* parent) : QMainWindow(parent), pictures_(drawCellPictures()) {
  setWindowTitle(kWindowTitle);
  // A caption, a system menu and a minimise box; no resizing, no maximise box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("&New", this, [this] { newMap(); })->setObjectName("actionNew");
  file->addSeparator();
  file->addAction("&Load map", this, [this] { loadMapCommand(); })->setObjectName("actionLoad");
  file->addAction("&Save map", this, [this] { saveMapCommand(); })->setObjectName("actionSave");
  file->addAction("Save map &as...", this, [this] { saveMapAsCommand(); })->setObjectName("actionSaveAs");
  file->addSeparator();
  file->addAction("E&xit", this, [this] { close(); })->setObjectName("actionExit");

  area_ = new GridArea(this);
  setCentralWidget(area_);

  QFont small = font();
  small.setPixelSize(11);
  area_->setFont(small);

  makeCaption(area_, "Brush", 780, 20, 100);
  preview_ = new QLabel(area_);
  preview_->setObjectName("brushPreview");
  preview_->setGeometry(780, 40, kCellPixels, kCellPixels);
  makeCaption(area_, "Select brush", 760, 90, 100);
  QStringList brushes;
  for (int code = 0; code < kBrushCount; ++code) brushes << brushLabel(static_cast<uint8_t>(code));
  brushList_ = makeList(area_, 110, brushes);
  brushList_->setObjectName("brushList");
  makeCaption(area_, "Convicts per car", 750, 140, 100);
  makeCaption(area_, "Speed of escape (ms)", 740, 190, 120);
  QStringList convicts, speeds;
  for (int i = 0; i < kConvictsChoices; ++i) convicts << QString::number(i + 1);
  for (int i = 0; i < kSpeedChoices; ++i) speeds << QString::number(1000 + 500 * i);
  convictsList_ = makeList(area_, 160, convicts);
  convictsList_->setObjectName("convictsList");
  speedList_ = makeList(area_, 210, speeds);
  speedList_->setObjectName("speedList");

  // A change in any of the lists re-reads all three.
  for (QComboBox* list : {brushList_, convictsList_, speedList_})
    connect(list, &QComboBox::currentIndexChanged, this, [this] { readSelections(); });

  resetGrid(grid_);
  readSelections();
  setFixedSize(900, 754);
}

void EditorWindow::readSelections() {
  selectedBrush_ = std::max(0, brushList_->currentIndex());
  settings_.convictsIndex = std::max(0, convictsList_->currentIndex());
  settings_.speedIndex = std::max(0, speedList_->currentIndex());
  if (selectedBrush_ < kPictureCount) preview_->setPixmap(QPixmap::fromImage(pictures_[selectedBrush_]));
}

void EditorWindow::showSettings() {
  const MapSettings wanted = settings_;
  convictsList_->setCurrentIndex(wanted.convictsIndex);
  speedList_->setCurrentIndex(wanted.speedIndex);
  readSelections();
}

void EditorWindow::newMap() {
  currentMapPath_ = kUnnamedMapPath;
  resetGrid(grid_);
  area_->update();
}

QString EditorWindow::chooseFile(bool forSaving) {
  QFileDialog dialog(this);
  dialog.setNameFilters({"Maze Tessark Map Format (*.lvx)", "All file formats (*.*)"});
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.selectFile("*.lvx");
  if (forSaving) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

void EditorWindow::loadMapCommand() {
  const QString path = chooseFile(false);
  if (path.isEmpty()) return;
  EditorGrid grid = grid_;
  MapSettings settings = settings_;
  std::string error;
  if (!loadMap(path.toStdString(), grid, settings, &error)) {
    // The map on screen stays, and so does its name: a later Save must not write it
    // over the file that could not be read.
    QMessageBox::warning(this, kWindowTitle, QString("The map could not be loaded.\n%1").arg(QString::fromStdString(error)));
    return;
  }
  currentMapPath_ = path;
  grid_ = grid;
  settings_ = settings;
  showSettings();
  area_->update();
}

EditorWindow::SaveResult EditorWindow::saveTo(const QString& path) {
  std::string error;
  if (saveMap(path.toStdString(), grid_, settings_, &error)) return SaveResult::Saved;
  QMessageBox::warning(this, kWindowTitle,
                       QString("The map was not saved.\n%1").arg(QString::fromStdString(error)));
  return SaveResult::Failed;
}

EditorWindow::SaveResult EditorWindow::saveMapCommand() {
  if (currentMapPath_ == kUnnamedMapPath) return saveMapAsCommand();
  return saveTo(currentMapPath_);
}

EditorWindow::SaveResult EditorWindow::saveMapAsCommand() {
  const QString path = chooseFile(true);
  if (path.isEmpty()) return SaveResult::Cancelled;
  currentMapPath_ = path;
  return saveTo(path);
}

void EditorWindow::closeEvent(QCloseEvent* event) {
  QMessageBox ask(QMessageBox::Question, "Save?", "Do you wish to save?", QMessageBox::Yes | QMessageBox::No, this);
  if (ask.exec() == QMessageBox::Yes && saveMapCommand() == SaveResult::Failed) {
    // The save was wanted and did not happen: keep the map open rather than lose it.
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace editor

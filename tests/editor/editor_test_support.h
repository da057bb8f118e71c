#pragma once
// Helpers for driving the editor window through real Qt events, dialogs and message boxes.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <memory>

#include "editor/app/editor_window.h"
#include "editor/map_io.h"
#include "editor/text_map.h"

namespace editor_test {

using editor::EditorWindow;

inline QPoint cellCentre(int x, int y) { return {5 + 28 * x + 14, 5 + 28 * y + 14}; }

inline void sendMouse(EditorWindow& w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* area = w.centralWidget();
  QMouseEvent event(type, QPointF(pos), QPointF(area->mapToGlobal(pos)), button, buttons, modifiers);
  QApplication::sendEvent(area, &event);
}

inline void moveMouse(EditorWindow& w, QPoint pos, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, buttons, modifiers);
}

inline void pressMouse(EditorWindow& w, QPoint pos, Qt::MouseButton button,
                       Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  sendMouse(w, QEvent::MouseButtonPress, pos, button, button, modifiers);
}

inline void releaseMouse(EditorWindow& w, QPoint pos, Qt::MouseButton button,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  sendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton, modifiers);
}

// The map a new editor starts with.
inline editor::EditorGrid newGrid() {
  editor::EditorGrid grid;
  editor::readyNewGrid(grid);
  return grid;
}

// Replaces the window's map by an all-open one (EditorGrid{}), unnamed history clean:
// the start of tests that paint on open ground.
inline void loadEmptyMap(EditorWindow& w) {
  static QTemporaryDir dir;
  const QString path = dir.filePath("empty.lvx");
  QVERIFY(editor::saveMap(path.toStdString(), editor::EditorGrid{}, w.settings()));
  QVERIFY(w.loadMapFile(path));
  QCOMPARE(w.grid().codes, editor::EditorGrid{}.codes);
}

// Shows the window and gives it the keyboard.
inline void activate(EditorWindow& w) {
  w.show();
  QApplication::setActiveWindow(&w);
  QVERIFY(QTest::qWaitForWindowActive(&w));
}

// A still click on a cell: press and release without a move.
inline void clickCell(EditorWindow& w, int x, int y, Qt::MouseButton button) {
  const QPoint pos(5 + 28 * x + 14, 5 + 28 * y + 14);
  pressMouse(w, pos, button);
  releaseMouse(w, pos, button);
}

inline QComboBox* list(EditorWindow& w, const char* name) { return w.findChild<QComboBox*>(name); }

// Answers the next modal dialog once it shows; counts how many were answered.
class ModalAnswer {
 public:
  explicit ModalAnswer(std::function<void(QWidget*)> act) : act_(std::move(act)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal == last_) return;
      last_ = modal;
      ++count_;
      act_(modal);
    });
    timer_.start();
  }
  int count() const { return count_; }

 private:
  std::function<void(QWidget*)> act_;
  QTimer timer_;
  QPointer<QWidget> last_;  // a later dialog may reuse the address of a closed one
  int count_ = 0;
};

// Picks `path` in a file dialog; an empty path cancels it.
inline std::function<void(QWidget*)> pickFile(const QString& path) {
  return [path](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY(dialog);
    if (path.isEmpty()) {
      dialog->reject();
      return;
    }
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, through the public slot
  };
}

// Presses `button` in a message box, or whatever comes for a file dialog (cancel).
inline std::function<void(QWidget*)> answerBox(QMessageBox::StandardButton button, QString* text = nullptr) {
  return [button, text](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      if (text) *text = box->windowTitle() + "|" + box->text();
      box->button(button) ? box->button(button)->click() : box->reject();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    }
  };
}

inline QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The title the window system shows: "[*]" replaced by "*" or nothing.
inline QString shownTitle(EditorWindow& w) {
  w.winId();
  return w.windowHandle()->title();
}

// Points every QSettings of this process (the recent maps, the file dialogs' history)
// at `folder`, so tests never read or write the user's own settings.
inline void keepSettingsIn(const QString& folder) {
  for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
    for (auto scope : {QSettings::UserScope, QSettings::SystemScope}) QSettings::setPath(format, scope, folder);
}

// The folders of a test run: one for the settings of the whole run, which starts
// without recent maps in every test, and a fresh one per test.
class TestFolders {
 public:
  void startRun() {
    QVERIFY(settings_.isValid());
    keepSettingsIn(settings_.path());
    // Autosaves go to the run's folder, not the user's.
    qputenv("XDG_DATA_HOME", settings_.filePath("data").toUtf8());
  }
  void startTest() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QSettings(editor::kSettingsOrganisation, editor::kSettingsApplication).clear();
  }
  void endTest() { dir_.reset(); }
  QString settingsPath() const { return settings_.path(); }
  QString path() const { return dir_->path(); }
  QString filePath(const QString& name) const { return dir_->filePath(name); }

  // Compiles the text map tests/editor/data/NAME.txt into NAME.lvx of the test's folder.
  QString fixture(const QString& name) const {
    editor::EditorGrid grid;
    editor::MapSettings settings;
    std::string error;
    const QByteArray text = readAll(QString(EDITOR_TEST_DATA) + "/" + name + ".txt");
    if (text.isEmpty() || !editor::parseTextMap(text.toStdString(), grid, settings, error)) {
      qWarning("fixture %s: %s", qPrintable(name), error.c_str());
      return {};
    }
    const QString path = filePath(name + ".lvx");
    return editor::saveMap(path.toStdString(), grid, settings) ? path : QString();
  }

 private:
  QTemporaryDir settings_;
  std::unique_ptr<QTemporaryDir> dir_;
};

}  // namespace editor_test

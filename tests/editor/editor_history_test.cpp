// Undo and redo, unsaved work, rectangles, the status line, recent maps and the command
// line of the editor, driven through real Qt events.
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QUndoStack>

#include "editor/brushes.h"
#include "editor_test_support.h"

using editor::EditorWindow;
using namespace editor_test;

namespace {

// Picks which command tries to replace the map in replacingAModifiedMapAsks; it travels through
// the data table as an int because that column is registered as int.
enum class Command { New, Load, Recent };
// One value per data row of undoAndRedoRestoreTheFile, and each one selects a single branch of the
// switch there.
enum class Edit { Stroke, StrokeBackAndForth, Rectangle, RectangleOverJail, EraseRectangle, Convicts, Speed };

// Reads the live text of the window's undo action. The expected strings show it names the step on
// top of the history, and is plain "Undo" when the history has nothing to undo.
QString undoText(EditorWindow& w) { return w.findChild<QAction*>("actionUndo")->text(); }
QString redoText(EditorWindow& w) { return w.findChild<QAction*>("actionRedo")->text(); }

// Presses on the first cell, moves through every cell in order (the first one again included),
// then releases on the last. The list must not be empty, because its first element is
// dereferenced. For example {{2, 2}, {3, 2}, {3, 3}} gives a press at (2, 2), three moves and a
// release at (3, 3), which the tests expect to become one step of 3 cells.
void stroke(EditorWindow& w, std::initializer_list<QPoint> cells, Qt::MouseButton button = Qt::LeftButton) {
  pressMouse(w, cellCentre(cells.begin()->x(), cells.begin()->y()), button);
  for (QPoint c : cells) moveMouse(w, cellCentre(c.x(), c.y()), button);
  releaseMouse(w, cellCentre((cells.end() - 1)->x(), (cells.end() - 1)->y()), button);
}

// Shift is held for the whole drag. The pointer leaves the grid partway through, so the rectangle
// must keep its corner. The two corners may come in either order: {5, 4} to {2, 2} covers columns
// 2 to 5 and rows 2 to 4, so 4 × 3 = 12 cells, which matches "paint rectangle of 12 cells".
void shiftDrag(EditorWindow& w, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
  pressMouse(w, cellCentre(from.x(), from.y()), button, Qt::ShiftModifier);
  moveMouse(w, cellCentre(from.x(), from.y()), button, Qt::ShiftModifier);
  moveMouse(w, {2000, 2000}, button, Qt::ShiftModifier);  // off the grid: the corner stays
  moveMouse(w, cellCentre(to.x(), to.y()), button, Qt::ShiftModifier);
  releaseMouse(w, cellCentre(to.x(), to.y()), button, Qt::ShiftModifier);
}

// Returns null for any modal that is not a message box, which lets a modal answerer tell the
// question apart from a file dialog.
QMessageBox* messageBox(QWidget* modal) { return qobject_cast<QMessageBox*>(modal); }

}  // namespace

// Each test works in folders of its own: startRun is called once for the run, and startTest and
// endTest are called around every test.
class EditorHistoryTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { dir_.startRun(); }
  void init() { dir_.startTest(); }
  void cleanup() { dir_.endTest(); }

  void undoAndRedoRestoreTheFile_data() {
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("undoText");
    QTest::newRow("stroke") << int(Edit::Stroke) << "Undo paint 3 cells";
    QTest::newRow("stroke over the same cells") << int(Edit::StrokeBackAndForth) << "Undo paint 2 cells";
    QTest::newRow("rectangle") << int(Edit::Rectangle) << "Undo paint rectangle of 12 cells";
    // The drag from (6, 21) to (18, 24) spans 13 × 4 = 52 cells. The 18 cells of columns 8 to 16
    // in rows 23 and 24 are checked below to stay unchanged, and 52 − 18 = 34.
    QTest::newRow("rectangle over the jail") << int(Edit::RectangleOverJail) << "Undo paint rectangle of 34 cells";
    // The right-button drag from (1, 1) to (3, 3) covers 3 × 3 = 9 cells.
    QTest::newRow("erasing rectangle") << int(Edit::EraseRectangle) << "Undo erase rectangle of 9 cells";
    QTest::newRow("convicts") << int(Edit::Convicts) << "Undo set convicts per car to 5";
    QTest::newRow("speed") << int(Edit::Speed) << "Undo release every 1500 ms";
  }
  // One edit, saved; undone, saved; redone, saved: the files are the original, the
  // edited one and the edited one again, byte for byte, header included.
  void undoAndRedoRestoreTheFile() {
    QFETCH(int, edit);
    QFETCH(QString, undoText);
    const QString file = fixture("good");
    const QByteArray original = readAll(file);
    EditorWindow w;
    QVERIFY(w.loadMapFile(file));
    // A freshly loaded map has an empty history, so the undo action shows no step.
    QCOMPARE(::undoText(w), QString("Undo"));
    w.selectBrush(editor::kFirstCarCode + 2);
    const editor::EditorGrid before = w.grid();
    switch (Edit(edit)) {
      case Edit::Stroke: stroke(w, {{2, 2}, {3, 2}, {3, 3}}); break;
      case Edit::StrokeBackAndForth: stroke(w, {{2, 2}, {3, 2}, {2, 2}, {3, 2}, {2, 2}}); break;
      case Edit::Rectangle: shiftDrag(w, {5, 4}, {2, 2}); break;
      case Edit::RectangleOverJail: shiftDrag(w, {6, 21}, {18, 24}); break;
      case Edit::EraseRectangle: shiftDrag(w, {1, 1}, {3, 3}, Qt::RightButton); break;
      case Edit::Convicts: list(w, "convictsList")->setCurrentIndex(4); break;
      case Edit::Speed: list(w, "speedList")->setCurrentIndex(1); break;
    }
    // Every kind of edit becomes exactly one step, including a stroke that revisits cells and a
    // drag that strays off the grid.
    QCOMPARE(w.history()->count(), 1);
    QCOMPARE(::undoText(w), undoText);
    QVERIFY(w.isWindowModified());
    // These 9 × 2 cells must match the grid from before the edit for every row, whichever edit the
    // row makes.
    for (int x = 8; x <= 16; ++x)
      for (int y = 23; y <= 24; ++y) QCOMPARE(w.grid().at(x, y), before.at(x, y));
    // The save writes over the fixture itself, so the file's bytes can be compared after each
    // step.
    QCOMPARE(w.saveMapCommand(), EditorWindow::SaveResult::Saved);
    const QByteArray edited = readAll(file);
    QVERIFY(edited != original);

    // Undo restores every cell code. The redo action then names the same step, with "Undo" swapped
    // for "Redo".
    w.history()->undo();
    QCOMPARE(w.grid().codes, before.codes);
    QCOMPARE(::redoText(w), QString(undoText).replace("Undo", "Redo"));
    QCOMPARE(w.saveMapCommand(), EditorWindow::SaveResult::Saved);
    // Saving the undone map must reproduce the fixture byte for byte, which means the writer has
    // to emit the same header and layout that were read.
    QCOMPARE(readAll(file), original);
    w.history()->redo();
    QCOMPARE(w.saveMapCommand(), EditorWindow::SaveResult::Saved);
    QCOMPARE(readAll(file), edited);
  }

  // Each stroke is a step; the keys walk through them.
  void keysUndoAndRedoSteps() {
    // The window is shown and made active so that the key clicks below reach its shortcuts.
    EditorWindow w;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    loadEmptyMap(w);
    w.selectBrush(editor::kWallCode);
    stroke(w, {{1, 1}, {2, 1}});
    // Cell (4, 4) holds nothing on the empty map, so this stroke changes no cell and the history
    // keeps two steps.
    stroke(w, {{4, 4}}, Qt::RightButton);  // erases nothing: no step
    // Of the two cells in this stroke, only (2, 1) was painted, hence "erase 1 cell".
    stroke(w, {{2, 1}, {2, 2}}, Qt::RightButton);
    QCOMPARE(w.history()->count(), 2);
    QCOMPARE(undoText(w), QString("Undo erase 1 cell"));
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(int(w.grid().at(2, 1)), int(editor::kWallCode));
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    // After the second undo the grid equals a default EditorGrid, and the window counts as
    // unmodified again.
    QCOMPARE(w.grid().codes, editor::EditorGrid{}.codes);
    QVERIFY(!w.isWindowModified());
    // Ctrl+Y and Ctrl+Shift+Z both redo; index 2 means both steps are back.
    QTest::keyClick(&w, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(int(w.grid().at(1, 1)), int(editor::kWallCode));
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(int(w.grid().at(2, 1)), 0);
    QCOMPARE(w.history()->index(), 2);
    // Moves with a button held paint without a press seen first; the first move without
    // a button ends that stroke.
    moveMouse(w, cellCentre(6, 6), Qt::LeftButton);
    moveMouse(w, cellCentre(7, 6), Qt::LeftButton);
    moveMouse(w, cellCentre(8, 6), Qt::NoButton);
    moveMouse(w, cellCentre(9, 6), Qt::LeftButton);
    // The total of 4 is the two earlier steps, plus the stroke ended by the button-less move at
    // (8, 6), plus the one begun at (9, 6), which counts already without any release.
    QCOMPARE(w.history()->count(), 4);
  }

  void titleShowsNameAndChanges() {
    const QString file = fixture("good");
    EditorWindow w;
    // The title is "gridwright - " followed by the map's name, with "*" added while there are
    // unsaved changes.
    QCOMPARE(shownTitle(w), QString("gridwright - new map"));
    w.selectBrush(editor::kFirstCarCode);
    stroke(w, {{1, 1}});
    QCOMPARE(shownTitle(w), QString("gridwright - new map*"));
    {
      // Loading over the unsaved stroke asks first. Answering Discard lets the load go ahead, and
      // the answerer stops at the end of the block.
      ModalAnswer discard(answerBox(QMessageBox::Discard));
      QVERIFY(w.loadMapFile(file));
    }
    QCOMPARE(shownTitle(w), QString("gridwright - good.lvx"));
    stroke(w, {{12, 14}});
    QCOMPARE(shownTitle(w), QString("gridwright - good.lvx*"));
    // Undoing back to the loaded state clears the "*", so the mark follows whether the map matches
    // what was loaded or saved, not whether any edit was ever made.
    w.history()->undo();  // back where the file is
    QCOMPARE(shownTitle(w), QString("gridwright - good.lvx"));
    // Choosing a speed is an edit like painting and marks the map as changed.
    list(w, "speedList")->setCurrentIndex(0);
    QCOMPARE(shownTitle(w), QString("gridwright - good.lvx*"));
    QCOMPARE(w.saveMapCommand(), EditorWindow::SaveResult::Saved);
    QCOMPARE(shownTitle(w), QString("gridwright - good.lvx"));
  }

  void replacingAModifiedMapAsks_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("saved");
    const int save = QMessageBox::Save, discard = QMessageBox::Discard, cancel = QMessageBox::Cancel;
    // Three commands with four answers each give twelve rows. "named" decides whether the map has
    // a path before the edit. With no path, Save opens a save dialog, which the answerer cancels.
    for (auto [command, name] : {std::pair{Command::New, "new"}, {Command::Load, "load"}, {Command::Recent, "recent"}}) {
      const int c = int(command);
      QTest::addRow("%s, cancel", name) << c << true << cancel << false << false;
      QTest::addRow("%s, discard", name) << c << true << discard << true << false;
      QTest::addRow("%s, save", name) << c << true << save << true << true;
      QTest::addRow("%s, save unnamed, dialog cancelled", name) << c << false << save << false << false;
    }
  }
  void replacingAModifiedMapAsks() {
    QFETCH(int, command);
    QFETCH(bool, named);
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    QFETCH(bool, saved);
    const QString other = fixture("good");
    const QString mine = dir_.filePath("mine.lvx");
    // Seeds the recent list so that the Recent command has an entry for the other map.
    QSettings(editor::kSettingsOrganisation, editor::kSettingsApplication).setValue("recentMaps", QStringList{other});
    EditorWindow w;
    if (named) {
      // Saving as "mine" first gives the map a path, so a later Save writes there without a
      // dialog.
      ModalAnswer pick(pickFile(mine));
      QCOMPARE(w.saveMapAsCommand(), EditorWindow::SaveResult::Saved);
    }
    // Compared at the end to tell whether the answer wrote "mine".
    const QByteArray before = readAll(mine);
    w.selectBrush(editor::kFirstCarCode);
    stroke(w, {{3, 3}, {4, 3}});
    const editor::EditorGrid painted = w.grid();
    const QString path = w.currentMapPath();

    QString question;
    int files = 0;
    // One answerer serves every modal the command opens: a message box gets the row's answer, and
    // anything else is taken for a file dialog.
    ModalAnswer reply([&](QWidget* modal) {
      if (QMessageBox* box = messageBox(modal)) {
        question = box->text();
        box->button(QMessageBox::StandardButton(answer))->click();
      } else {
        ++files;  // the file dialog of the load, or of a save of an unnamed map
        // A named map picks the other map for the load's dialog. An unnamed one picks an empty
        // path, which cancels the save dialog, so the map is not replaced.
        pickFile(named ? other : QString())(modal);
      }
    });
    switch (Command(command)) {
      case Command::New: w.newMap(); break;
      case Command::Load: w.loadMapCommand(); break;
      case Command::Recent: recentEntry(w, other)->trigger(); break;
    }
    QCOMPARE(question, QString("The map has unsaved changes.\nDo you want to save them?"));
    QCOMPARE(readAll(mine) != before, saved);
    // A refused replacement leaves the grid, the path, the changed mark and the one-step history
    // exactly as they were.
    if (!replaced) {
      QCOMPARE(w.grid().codes, painted.codes);
      QCOMPARE(w.currentMapPath(), path);
      QVERIFY(w.isWindowModified());
      QCOMPARE(w.history()->count(), 1);
    } else {
      QVERIFY(w.grid().codes != painted.codes);
      QVERIFY(!w.isWindowModified());
      QCOMPARE(w.history()->count(), 0);  // a new map starts a new history
    }
    // Cancel opens no file dialog even for Load, so the question must come before the load's own
    // dialog.
    if (answer == QMessageBox::Cancel) QCOMPARE(files, 0);
  }

  void statusLineNamesTheCellUnderThePointer_data() {
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QString>("shown");
    QTest::newRow("painted wall") << cellCentre(3, 4) << "(3, 4)  Wall";
    QTest::newRow("open floor") << cellCentre(0, 24) << "(0, 24)  Floor";
    QTest::newRow("arrow") << cellCentre(24, 0) << "(24, 0)  Arrow: up, down";
    QTest::newRow("gate") << cellCentre(12, 23) << "(12, 23)  Gate of the jail (fixed)";
    QTest::newRow("jail") << cellCentre(9, 24) << "(9, 24)  Jail (fixed)";
    // A pixel on the line between cells, or one beside the grid, names no cell and leaves the line
    // empty.
    QTest::newRow("line between cells") << QPoint(33, 47) << "";
    QTest::newRow("beside the grid") << QPoint(800, 400) << "";
  }
  void statusLineNamesTheCellUnderThePointer() {
    QFETCH(QPoint, pixel);
    QFETCH(QString, shown);
    EditorWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    loadEmptyMap(w);
    w.selectBrush(editor::kWallCode);
    stroke(w, {{3, 4}});
    w.selectBrush(6);
    stroke(w, {{24, 0}});
    const editor::EditorGrid painted = w.grid();
    // The pointer first rests on a cell, so an empty expected text shows the label being cleared,
    // not a label that was never set.
    moveMouse(w, cellCentre(1, 1), Qt::NoButton);
    moveMouse(w, pixel, Qt::NoButton);
    QCOMPARE(w.findChild<QLabel*>("cellStatus")->text(), shown);
    QCOMPARE(w.grid().codes, painted.codes);  // pointing paints nothing
    QVERIFY(w.centralWidget()->height() >= 5 + 25 * 28);  // the status bar leaves the grid whole
  }

  // The status line follows the cell under a still pointer through a click, its undo
  // and its redo, and keys that change the brush.
  void statusLineFollowsEditsAndUndo() {
    EditorWindow w;
    // The window must be active so that the key clicks reach its shortcuts.
    activate(w);
    auto* status = w.findChild<QLabel*>("cellStatus");
    moveMouse(w, cellCentre(5, 6), Qt::NoButton);
    QCOMPARE(status->text(), QString("(5, 6)  Wall"));
    w.selectBrush(editor::kFirstCarCode + 3);
    // The status line updates from the click itself, with no further pointer move.
    clickCell(w, 5, 6, Qt::LeftButton);
    QCOMPARE(status->text(), QString("(5, 6)  Red car"));
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(status->text(), QString("(5, 6)  Wall"));
    QTest::keyClick(&w, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(status->text(), QString("(5, 6)  Red car"));
    clickCell(w, 5, 6, Qt::RightButton);
    QCOMPARE(status->text(), QString("(5, 6)  Floor"));
    // The key W picks the wall brush, and the brush line shows the brush's name and its key.
    QTest::keyClick(&w, Qt::Key_W);
    QCOMPARE(w.findChild<QLabel*>("brushStatus")->text(), QString("Brush: Wall (W)"));
  }

  void recentMapsInTheFileMenu() {
    // Lists the first menu's actions by text, with each separator shown as "-".
    auto entries = [](EditorWindow& w) {
      QStringList shown;
      for (QAction* a : w.menuBar()->actions()[0]->menu()->actions()) shown << (a->isSeparator() ? "-" : a->text());
      return shown;
    };
    const QStringList plain = {"&New",        "-", "&Load map", "&Save map", "Save map &as...", "-",
                               "&Publish...", "Se&ttings...", "-", "E&xit"};
    const QString a = dir_.filePath("a.lvx"), b = dir_.filePath("b.lvx");
    {
      EditorWindow w;
      QCOMPARE(entries(w), plain);
      // Each save-as puts its file at the top of the list. Loading "a" afterwards moves it back to
      // the top, hence {a, b} below.
      for (const QString& path : {a, b}) {
        ModalAnswer pick(pickFile(path));
        QCOMPARE(w.saveMapAsCommand(), EditorWindow::SaveResult::Saved);
      }
      QVERIFY(w.loadMapFile(a));  // to the top again
    }
    // A new window reads the list back from the settings the first window left behind.
    EditorWindow w;  // a later run
    QCOMPARE(w.recentMaps(), QStringList({a, b}));
    QCOMPARE(entries(w), QStringList({"&New", "-", "&Load map", "&Save map", "Save map &as...", "-", "&Publish...",
                                      "Se&ttings...", "-", "&1 a.lvx", "&2 b.lvx", "-", "E&xit"}));
    // Loading from the list moves that entry to the top.
    recentEntry(w, b)->trigger();
    QCOMPARE(w.currentMapPath(), b);
    QCOMPARE(w.recentMaps(), QStringList({b, a}));

    // A map that is gone says so and leaves the list.
    QVERIFY(QFile::remove(a));
    QString shown;
    {
      ModalAnswer reply(answerBox(QMessageBox::Ok, &shown));
      recentEntry(w, a)->trigger();
    }
    QVERIFY2(shown.contains("could not be loaded"), qPrintable(shown));
    QCOMPARE(w.currentMapPath(), b);
    QCOMPARE(w.recentMaps(), QStringList({b}));

    // After ten more saves the list is cut to kRecentMapsShown entries, newest first.
    for (int i = 0; i < 10; ++i) {
      ModalAnswer pick(pickFile(dir_.filePath(QString("m%1.lvx").arg(i))));
      QCOMPARE(w.saveMapAsCommand(), EditorWindow::SaveResult::Saved);
    }
    QCOMPARE(w.recentMaps().size(), editor::kRecentMapsShown);
    QCOMPARE(w.recentMaps().first(), dir_.filePath("m9.lvx"));
    // Two maps of one name are told apart by their folders.
    QVERIFY(QDir(dir_.path()).mkdir("R&D"));
    {
      ModalAnswer pick(pickFile(dir_.filePath("R&D/m9.lvx")));
      QCOMPARE(w.saveMapAsCommand(), EditorWindow::SaveResult::Saved);
    }
    const QString first = recentEntry(w, dir_.filePath("R&D/m9.lvx"))->text();
    const QString second = recentEntry(w, dir_.filePath("m9.lvx"))->text();
    QVERIFY2(first.startsWith("&1 m9.lvx  (") && first.endsWith("R&&D)"), qPrintable(first));
    QVERIFY2(second.startsWith("&2 m9.lvx  (") && !second.contains("R&&D"), qPrintable(second));
  }

  void commandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    // Help exits with 0 on standard output; wrong arguments exit with 2 on standard error.
    QTest::newRow("help") << QStringList{"--help"} << 0 << "usage: gridwright [MAP.lvx]\n";
    QTest::newRow("short help") << QStringList{"-h"} << 0 << "usage: gridwright [MAP.lvx]\n";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << "gridwright: unknown option '--frobnicate'";
    QTest::newRow("two maps") << QStringList{"a.lvx", "b.lvx"} << 2 << "gridwright: more than one map: 'b.lvx'";
  }
  void commandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    // Runs the built editor as a separate process. The offscreen platform means no display is
    // needed, and XDG_CONFIG_HOME puts its settings in the test's folder.
    QProcess editor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", dir_.settingsPath());
    editor.setProcessEnvironment(env);
    editor.start(GRIDWRIGHT, args);
    QVERIFY(editor.waitForFinished(60000));
    QCOMPARE(editor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(editor.exitCode(), exitCode);
    const QString text = exitCode == 0 ? editor.readAllStandardOutput() : editor.readAllStandardError();
    QVERIFY2(text.contains(output), qPrintable(text));
    // The help text also has to list the option line itself.
    if (exitCode == 0) QVERIFY(text.contains("-h, --help"));
  }

 private:
  // Finds a recent entry by its object name prefix and a tooltip equal to the full path. It
  // returns null when there is none, and callers dereference it without checking.
  static QAction* recentEntry(EditorWindow& w, const QString& path) {
    for (QAction* a : w.menuBar()->actions()[0]->menu()->actions())
      if (a->objectName().startsWith("actionRecent") && a->toolTip() == path) return a;
    return nullptr;
  }

  QString fixture(const QString& name) const { return dir_.fixture(name); }

  TestFolders dir_;
};

QTEST_MAIN(EditorHistoryTest)
#include "editor_history_test.moc"

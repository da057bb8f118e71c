// The editor window driven through real Qt events, dialogs and message boxes.
#include <sys/resource.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <csignal>

#include "editor/brushes.h"
#include "editor/map_io.h"
#include "editor_test_support.h"

using editor::EditorWindow;
using namespace editor_test;

namespace {

// A map made with every brush family, as text and as the mouse paints it.
const char* const kMapText =
    "convicts 3\n"
    "speed 2500\n"
    "#########################\n"
    "#1.2.3.4.5.6.7.8.9.0....#\n"
    "#B#K#G#R#Y#.^.>.v.<.....#\n"
    "#.......................#\n"
    "#.##.##.##.#...........##\n";

QString fullText() {
  QString text = kMapText;
  for (int y = 5; y < 25; ++y) {
    QString row(25, '.');
    if (y == 23) row = "........JJJJ.JJJJ........";
    if (y == 24) row = "........JJJJJJJJJ........";
    text += row + "\n";
  }
  return text;
}

void paintText(EditorWindow& w, const QString& text) {
  editor::EditorGrid grid;
  editor::MapSettings settings;
  std::string error;
  QVERIFY2(editor::parseTextMap(text.toStdString(), grid, settings, error), error.c_str());
  for (int x = 0; x < 25; ++x)
    for (int y = 0; y < 25; ++y) {
      const uint8_t code = grid.at(x, y);
      if (code == 0 || code == editor::kJailCode) continue;
      list(w, "brushList")->setCurrentIndex(code);
      moveMouse(w, cellCentre(x, y), Qt::LeftButton);
    }
  list(w, "convictsList")->setCurrentIndex(settings.convictsIndex);
  list(w, "speedList")->setCurrentIndex(settings.speedIndex);
  QCOMPARE(w.grid().codes, grid.codes);
}

}  // namespace

class EditorWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { dir_.startRun(); }
  void init() { dir_.startTest(); }
  void cleanup() { dir_.endTest(); }

  void startsWithAnEmptyMap() {
    EditorWindow w;
    QCOMPARE(shownTitle(w), QString("Tessark Level Editor"));
    QCOMPARE(w.size(), QSize(900, 754));
    QCOMPARE(w.grid().codes, editor::EditorGrid{}.codes);
    QCOMPARE(w.currentMapPath(), QString("undefiled.lvx"));
    struct Expect {
      const char* name;
      int count, top;
      const char* first;
      const char* last;
    };
    for (const Expect& e : {Expect{"brushList", 21, 110, "Nothing", "a : L"}, Expect{"convictsList", 9, 160, "1", "9"},
                            Expect{"speedList", 7, 210, "1000", "4000"}}) {
      QComboBox* l = list(w, e.name);
      QVERIFY(l);
      QCOMPARE(l->count(), e.count);
      QCOMPARE(l->currentIndex(), 0);
      QCOMPARE(l->itemText(0), QString(e.first));
      QCOMPARE(l->itemText(e.count - 1), QString(e.last));
      QCOMPARE(l->geometry().topLeft(), QPoint(725, e.top));
      QCOMPARE(l->width(), 150);
    }
    QCOMPARE(list(w, "brushList")->itemText(11), QString("Wall / Fence"));
    QCOMPARE(list(w, "brushList")->itemText(14), QString("c : Green"));
    QStringList captions;
    for (QLabel* label : w.centralWidget()->findChildren<QLabel*>())
      if (!label->text().isEmpty()) captions << label->text() + "@" + QString::number(label->x()) + "," + QString::number(label->y());
    captions.sort();
    QCOMPARE(captions, QStringList({"Brush@780,20", "Convicts per car@750,140", "Select brush@760,90",
                                    "Speed of escape (ms)@740,190"}));
    auto* preview = w.findChild<QLabel*>("brushPreview");
    QCOMPARE(preview->geometry(), QRect(780, 40, 28, 28));
    QCOMPARE(preview->pixmap().toImage(), w.pictures()[0]);

    QList<QAction*> menus = w.menuBar()->actions();
    QCOMPARE(menus.size(), 3);  // File, then Edit and Test
    QCOMPARE(menus[0]->text(), QString("&File"));
    QStringList entries;
    for (QAction* a : menus[0]->menu()->actions()) entries << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(entries, QStringList({"&New", "-", "&Load map", "&Save map", "Save map &as...", "-", "E&xit"}));
  }

  void picturesAreDistinctAndCellSized() {
    const editor::CellPictures pics = editor::drawCellPictures();
    for (int a = 0; a < editor::kPictureCount; ++a) {
      QCOMPARE(pics[a].size(), QSize(28, 28));
      for (int b = a + 1; b < editor::kPictureCount; ++b) QVERIFY2(pics[a] != pics[b], qPrintable(QString("%1 %2").arg(a).arg(b)));
    }
  }

  void dragPaintsOnlyTheReportedCells() {
    EditorWindow w;
    list(w, "brushList")->setCurrentIndex(editor::kWallCode);
    pressMouse(w, cellCentre(1, 1), Qt::LeftButton);
    QCOMPARE(w.grid().at(1, 1), 0);  // pressing alone paints nothing
    const QPoint reports[] = {cellCentre(1, 1), {33, 47}, {61, 47}, cellCentre(4, 1), {47, 5}, {47, 33}};
    for (QPoint p : reports) moveMouse(w, p, Qt::LeftButton);
    editor::EditorGrid expected;
    expected.at(1, 1) = editor::kWallCode;
    expected.at(4, 1) = editor::kWallCode;  // (2, 1) and (3, 1) lay between reports or on lines
    QCOMPARE(w.grid().codes, expected.codes);
    moveMouse(w, cellCentre(6, 6), Qt::NoButton);
    moveMouse(w, {900, 40}, Qt::LeftButton);
    QCOMPARE(w.grid().codes, expected.codes);
  }

  void buttons_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("expected");
    QTest::newRow("left paints") << int(Qt::LeftButton) << int(editor::kFirstCarCode);
    QTest::newRow("right erases") << int(Qt::RightButton) << 0;
    QTest::newRow("both leave nothing") << int(Qt::LeftButton | Qt::RightButton) << 0;
    QTest::newRow("none keeps") << int(Qt::NoButton) << int(editor::kWallCode);
  }
  void buttons() {
    QFETCH(int, buttons);
    QFETCH(int, expected);
    EditorWindow w;
    list(w, "brushList")->setCurrentIndex(editor::kWallCode);
    moveMouse(w, cellCentre(20, 3), Qt::LeftButton);
    list(w, "brushList")->setCurrentIndex(editor::kFirstCarCode);
    moveMouse(w, cellCentre(20, 3), Qt::MouseButtons(buttons));
    QCOMPARE(int(w.grid().at(20, 3)), expected);
  }

  void jailAndGateCannotBePainted() {
    EditorWindow w;
    list(w, "brushList")->setCurrentIndex(editor::kWallCode);
    for (int x = 8; x <= 16; ++x)
      for (int y = 23; y <= 24; ++y) {
        moveMouse(w, cellCentre(x, y), Qt::LeftButton);
        moveMouse(w, cellCentre(x, y), Qt::RightButton);
      }
    QCOMPARE(w.grid().codes, editor::EditorGrid{}.codes);
  }

  void choosingABrushChangesOnlyThePreview() {
    EditorWindow w;
    auto* preview = w.findChild<QLabel*>("brushPreview");
    for (int code : {18, 11, 3}) {
      list(w, "brushList")->setCurrentIndex(code);
      QCOMPARE(w.selectedBrush(), code);
      QCOMPARE(preview->pixmap().toImage(), w.pictures()[code]);
    }
    QCOMPARE(w.grid().codes, editor::EditorGrid{}.codes);
    // Any list re-reads all three at once.
    list(w, "speedList")->setCurrentIndex(4);
    QCOMPARE(w.settings(), (editor::MapSettings{0, 4}));
    QCOMPARE(w.selectedBrush(), 3);
  }

  void savedMapEqualsTheCompiledText() {
#ifndef KORVANA_LEVEL
    QSKIP("korvana-level is not built");
#else
    EditorWindow w;
    paintText(w, fullText());
    const QString saved = dir_.filePath("painted.lvx");
    {
      ModalAnswer answer(pickFile(saved));
      QCOMPARE(w.saveMapCommand(), EditorWindow::SaveResult::Saved);  // unnamed: asks for a name
      QCOMPARE(answer.count(), 1);
    }
    QCOMPARE(w.currentMapPath(), saved);
    QFile text(dir_.filePath("painted.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write(fullText().toUtf8());
    text.close();
    QProcess tool;
    tool.start(KORVANA_LEVEL, {"compile", text.fileName(), dir_.filePath("compiled.lvx")});
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitCode(), 0);
    QCOMPARE(readAll(saved), readAll(dir_.filePath("compiled.lvx")));
#endif
  }

  void loadThenSaveReproducesTheFile() {
    editor::EditorGrid grid;
    editor::MapSettings settings;
    std::string error;
    QVERIFY(editor::parseTextMap(fullText().toStdString(), grid, settings, error));
    const QString file = dir_.filePath("map.lvx");
    QVERIFY(editor::saveMap(file.toStdString(), grid, settings));
    const QByteArray original = readAll(file);

    EditorWindow w;
    {
      ModalAnswer answer(pickFile(file));
      w.loadMapCommand();
    }
    QCOMPARE(w.grid().codes, grid.codes);
    QCOMPARE(list(w, "convictsList")->currentText(), QString("3"));
    QCOMPARE(list(w, "speedList")->currentText(), QString("2500"));
    QFile::remove(file);
    ModalAnswer noDialog(answerBox(QMessageBox::No));
    QCOMPARE(w.saveMapCommand(), EditorWindow::SaveResult::Saved);
    QCOMPARE(noDialog.count(), 0);
    QCOMPARE(readAll(file), original);
  }

  void newForgetsThePathButKeepsTheLists() {
    editor::EditorGrid grid;
    editor::MapSettings settings;
    std::string error;
    QVERIFY(editor::parseTextMap(fullText().toStdString(), grid, settings, error));
    const QString file = dir_.filePath("map.lvx");
    QVERIFY(editor::saveMap(file.toStdString(), grid, settings));

    EditorWindow w;
    list(w, "brushList")->setCurrentIndex(7);
    {
      ModalAnswer answer(pickFile(file));
      w.loadMapCommand();
    }
    w.newMap();
    QCOMPARE(w.currentMapPath(), QString("undefiled.lvx"));
    QCOMPARE(w.grid().codes, editor::EditorGrid{}.codes);
    QCOMPARE(w.settings(), settings);
    QCOMPARE(w.selectedBrush(), 7);
    ModalAnswer cancel(pickFile(QString()));
    QCOMPARE(w.saveMapCommand(), EditorWindow::SaveResult::Cancelled);  // asks again
    QCOMPARE(cancel.count(), 1);
  }

  // Both dialogs offer the map filter first and start with "*.lvx" in the name field.
  void fileDialogsShowTheMapFilter() {
    EditorWindow w;
    QStringList seen;
    ModalAnswer look([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QVERIFY(dialog);
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      seen << dialog->nameFilters().join("|") + "|" + dialog->selectedNameFilter() + "|" +
                  (name ? name->text() : QString("?"));
      dialog->reject();
    });
    w.loadMapCommand();
    QCOMPARE(w.saveMapAsCommand(), EditorWindow::SaveResult::Cancelled);
    const QString expected = "Maze Tessark Map Format (*.lvx)|All file formats (*.*)|Maze Tessark Map Format|*.lvx";
    QCOMPARE(seen, QStringList({expected, expected}));
    QCOMPARE(w.currentMapPath(), QString("undefiled.lvx"));
  }

  // Installed beside the game's data, the dialogs start in the player's own maps folder,
  // which the game lists; elsewhere they are left where they start by themselves.
  void dialogsOfAnInstalledEditorStartInThePlayersMaps() {
    const QString prefix = dir_.filePath("prefix");
    QVERIFY(QDir().mkpath(prefix + "/bin"));
    QCOMPARE(editor::installedMapFolder(prefix + "/bin", "/home/p/.local/share"), QString());
    QVERIFY(QDir().mkpath(prefix + "/share/korvana"));
    const QString home = dir_.filePath("data");
    QCOMPARE(editor::installedMapFolder(prefix + "/bin", home), home + "/korvana/levels");
    QCOMPARE(editor::installedMapFolder(prefix + "/lib", home), QString());
    QCOMPARE(EditorWindow().mapFolder(), QString());  // the tests run from the build tree

    EditorWindow w;
    w.setMapFolder(home + "/korvana/levels");
    QStringList seen;
    ModalAnswer look([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QVERIFY(dialog);
      seen << QFileInfo(dialog->directory().absolutePath()).canonicalFilePath();
      dialog->reject();
    });
    w.loadMapCommand();
    QCOMPARE(w.saveMapAsCommand(), EditorWindow::SaveResult::Cancelled);
    const QString levels = QFileInfo(home + "/korvana/levels").canonicalFilePath();
    QVERIFY(!levels.isEmpty());  // made for the dialog
    QCOMPARE(seen, QStringList({levels, levels}));
  }

  void loadOfABadFileKeepsMapAndName() {
    const QString junk = dir_.filePath("junk.lvx");
    QFile f(junk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("convicts 1\n");
    f.close();
    EditorWindow w;
    list(w, "brushList")->setCurrentIndex(editor::kWallCode);
    moveMouse(w, cellCentre(2, 2), Qt::LeftButton);
    const auto before = w.grid().codes;
    QString shown;
    int answered = 0;
    {
      ModalAnswer answer([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) pickFile(junk)(dialog);
        else if (box && box->button(QMessageBox::Discard)) box->button(QMessageBox::Discard)->click();
        else answerBox(QMessageBox::Ok, &shown)(modal);
      });
      w.loadMapCommand();
      answered = answer.count();
    }
    QCOMPARE(answered, 3);  // the unsaved painting, the file dialog, the error
    QVERIFY2(shown.contains("could not be loaded"), qPrintable(shown));
    QCOMPARE(w.grid().codes, before);
    QCOMPARE(w.currentMapPath(), QString("undefiled.lvx"));
  }

  void closePrompt_data() {
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("viaExit");
    QTest::addColumn<bool>("staysOpen");
    QTest::newRow("no, named") << true << int(QMessageBox::No) << false << false << false;
    QTest::newRow("yes, named") << true << int(QMessageBox::Yes) << true << false << false;
    QTest::newRow("no, unnamed") << false << int(QMessageBox::No) << false << false << false;
    // Yes wanted the map saved; a cancelled dialog must not throw it away.
    QTest::newRow("yes, unnamed, dialog cancelled") << false << int(QMessageBox::Yes) << false << false << true;
    QTest::newRow("exit, no") << true << int(QMessageBox::No) << false << true << false;
    QTest::newRow("exit, yes") << true << int(QMessageBox::Yes) << true << true << false;
  }
  void closePrompt() {
    QFETCH(bool, named);
    QFETCH(int, answer);
    QFETCH(bool, written);
    QFETCH(bool, viaExit);
    QFETCH(bool, staysOpen);
    const QString file = dir_.filePath("close.lvx");
    QFile::remove(file);
    EditorWindow w;
    w.show();
    if (named) {
      ModalAnswer pick(pickFile(file));
      QCOMPARE(w.saveMapAsCommand(), EditorWindow::SaveResult::Saved);
    }
    const QByteArray before = readAll(file);
    list(w, "brushList")->setCurrentIndex(editor::kWallCode);
    moveMouse(w, cellCentre(3, 3), Qt::LeftButton);
    QString shown;
    ModalAnswer reply(answerBox(QMessageBox::StandardButton(answer), &shown));
    if (viaExit) w.findChild<QAction*>("actionExit")->trigger();
    else QCOMPARE(w.close(), !staysOpen);
    QCOMPARE(shown, QString("Save?|Do you wish to save?"));
    QCOMPARE(w.isVisible(), staysOpen);
    if (staysOpen) QCOMPARE(int(w.grid().at(3, 3)), int(editor::kWallCode));
    const QByteArray after = readAll(file);
    QCOMPARE(after != before, written);
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), named ? 1 : 0);
  }

  // A save that cannot write tells the user, leaves the old file, and a close that
  // wanted to save keeps the window open.
  void failedSaveIsReported() {
    const QString file = dir_.filePath("keep.lvx");
    EditorWindow w;
    w.show();
    {
      ModalAnswer pick(pickFile(file));
      QCOMPARE(w.saveMapAsCommand(), EditorWindow::SaveResult::Saved);
    }
    const QByteArray before = readAll(file);
    list(w, "brushList")->setCurrentIndex(editor::kWallCode);
    for (int x = 0; x < 25; ++x) moveMouse(w, cellCentre(x, 5), Qt::LeftButton);

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tiny = old;
    tiny.rlim_cur = 32;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    QString shown;
    EditorWindow::SaveResult result;
    bool closed;
    {
      ModalAnswer reply([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box && box->text() == "Do you wish to save?") box->button(QMessageBox::Yes)->click();
        else answerBox(QMessageBox::Ok, &shown)(modal);
      });
      result = w.saveMapCommand();
      closed = w.close();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    QCOMPARE(result, EditorWindow::SaveResult::Failed);
    QVERIFY2(shown.contains("not saved"), qPrintable(shown));
    QVERIFY(!closed);
    QVERIFY(w.isVisible());
    QCOMPARE(readAll(file), before);
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
  }

 private:
  TestFolders dir_;
};

QTEST_MAIN(EditorWindowTest)
#include "editor_window_test.moc"

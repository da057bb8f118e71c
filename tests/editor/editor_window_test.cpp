// The editor window driven through real Qt events, dialogs and message boxes.
#include <sys/resource.h>

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPlainTextEdit>
#include <QToolButton>
#include <zlib.h>
#include <QUndoStack>
#include <csignal>

#include "editor/brushes.h"
#include "editor/map_io.h"
#include "levelfiles/dpack.h"
#include "levelfiles/map_file.h"
#include "levelfiles/map_meta.h"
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
  loadEmptyMap(w);
  for (int x = 0; x < 25; ++x)
    for (int y = 0; y < 25; ++y) {
      const uint8_t code = grid.at(x, y);
      if (code == 0 || code == editor::kJailCode) continue;
      w.selectBrush(code);
      clickCell(w, x, y, Qt::LeftButton);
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

  // A fresh editor holds a new map: closed, the jail and its gate ready, nothing wrong
  // with it but that it has no car yet.
  void startsWithANewMap() {
    EditorWindow w;
    QCOMPARE(shownTitle(w), QString("gridwright - new map"));
    QCOMPARE(w.size(), QSize(editor::kWindowWidth, editor::kWindowHeight));
    editor::EditorGrid ready;
    editor::readyNewGrid(ready);
    QCOMPARE(w.grid().codes, ready.codes);
    for (int x = 0; x < 25; ++x)
      for (int y = 0; y < 25; ++y) {
        const int expected = editor::isJailCell(x, y) ? editor::kJailCode
                             : (x == 12 && (y == 22 || y == 23)) ? 0
                                                                 : editor::kWallCode;
        QCOMPARE(int(w.grid().at(x, y)), expected);
      }
    QCOMPARE(w.problems().size(), size_t(1));
    QCOMPARE(QString::fromStdString(editor::describeProblem(w.problems()[0])), QString("no car: convicts escape only into cars of their colour"));
    QCOMPARE(w.currentMapPath(), QString("undefiled.lvx"));
    for (const char* name : {"convictsList", "speedList"}) QCOMPARE(list(w, name)->currentIndex(), 0);
    QCOMPARE(list(w, "convictsList")->count(), 9);
    QCOMPARE(list(w, "speedList")->itemText(6), QString("every 4000 ms"));
    // Everything of the right column lies beside the grid and inside the window.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (QWidget* child : w.centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      const QRect r = child->geometry();
      QVERIFY2(r.left() >= 5 + 25 * 28 && r.right() < w.width() && r.bottom() < w.centralWidget()->height(),
               qPrintable(QString("%1 %2,%3 %4x%5 in %6x%7").arg(child->objectName()).arg(r.x()).arg(r.y())
                              .arg(r.width()).arg(r.height()).arg(w.width()).arg(w.centralWidget()->height())));
    }

    QList<QAction*> menus = w.menuBar()->actions();
    QCOMPARE(menus.size(), 4);  // File, Edit, Brush, Test
    QCOMPARE(menus[0]->text(), QString("&File"));
    QStringList entries;
    for (QAction* a : menus[0]->menu()->actions())
      entries << (a->isSeparator() ? "-" : a->text() + " " + a->shortcut().toString());
    QCOMPARE(entries, QStringList({"&New Ctrl+N", "-", "&Load map Ctrl+O", "&Save map Ctrl+S",
                                   "Save map &as... Ctrl+Shift+S", "-", "&Publish... Ctrl+Shift+U", "Se&ttings... ",
                                   "-", "E&xit Ctrl+Q"}));
  }

  // The palette offers every brush once, in its group, with its picture, a tooltip in
  // words with its key and no internal label; the brush in use shows in the status bar.
  void paletteOffersEveryBrush() {
    EditorWindow w;
    auto* preview = w.findChild<QLabel*>("brushPreview");
    auto* status = w.findChild<QLabel*>("brushStatus");
    QCOMPARE(w.selectedBrush(), 0);
    QCOMPARE(status->text(), QString("Brush: Floor (Space)"));
    struct Expect {
      int code;
      const char* tooltip;
      const char* status;
    };
    const Expect expected[] = {
        {0, "Floor: open ground with nothing on it (key Space)", "Brush: Floor (Space)"},
        {11, "Wall: closed, nobody walks here (key W)", "Brush: Wall (W)"},
        {14, "Green car: convicts of its colour escape here; put it at the end of a lane (key 3)",
         "Brush: Green car (3)"},
        {1, "Arrow: starts pointing left; left clicks turn it to up, right, then left again (key A, again for the next)",
         "Brush: Arrow: left, up, right (A)"},
        {9, "Arrow: starts pointing right; left clicks turn it to down, then right again (key A, again for the next)", "Brush: Arrow: right, down (A)"},
        {18, "Fixed arrow: always sends convicts right; a click does not turn it (key F, again for the next)",
         "Brush: Fixed arrow: right (F)"},
    };
    for (const Expect& e : expected) {
      auto* button = w.findChild<QToolButton*>(QString("brush%1").arg(e.code));
      QVERIFY(button);
      QCOMPARE(button->toolTip(), QString(e.tooltip));
      QCOMPARE(button->icon().pixmap(28, 28).toImage().convertToFormat(QImage::Format_RGB32),
               w.pictures()[e.code].convertToFormat(QImage::Format_RGB32));
      button->click();
      QCOMPARE(w.selectedBrush(), e.code);
      QVERIFY(button->isChecked());
      QCOMPARE(preview->pixmap().toImage(), w.pictures()[e.code]);
      QCOMPARE(status->text(), QString(e.status));
    }
    int buttons = 0;
    for (int code = 0; code < editor::kBrushCount; ++code) buttons += w.findChild<QToolButton*>(QString("brush%1").arg(code)) != nullptr;
    QCOMPARE(buttons, editor::kBrushCount);
    QStringList groups;
    for (QLabel* l : w.findChild<QWidget*>("palette")->findChildren<QLabel*>()) groups << l->text();
    QCOMPARE(groups, QStringList({"Floor and wall", "Cars", "Turning arrows", "Fixed arrows"}));
  }

  void brushKeys_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("brush");
    QTest::newRow("W") << QList<int>{Qt::Key_W} << int(editor::kWallCode);
    QTest::newRow("Space after W") << QList<int>{Qt::Key_W, Qt::Key_Space} << 0;
    QTest::newRow("1") << QList<int>{Qt::Key_1} << 12;
    QTest::newRow("5") << QList<int>{Qt::Key_5} << 16;
    QTest::newRow("A") << QList<int>{Qt::Key_A} << 1;
    QTest::newRow("A A A") << QList<int>{Qt::Key_A, Qt::Key_A, Qt::Key_A} << 3;
    QTest::newRow("A round the group") << QList<int>(11, Qt::Key_A) << 1;
    QTest::newRow("Shift+A back") << QList<int>{Qt::Key_A, int(Qt::SHIFT | Qt::Key_A)} << 10;
    QTest::newRow("F F") << QList<int>{Qt::Key_F, Qt::Key_F} << 18;
    QTest::newRow("F after A") << QList<int>{Qt::Key_A, Qt::Key_F} << 17;
  }
  void brushKeys() {
    QFETCH(QList<int>, keys);
    QFETCH(int, brush);
    EditorWindow w;
    activate(w);
    for (int key : keys)
      QTest::keyClick(&w, Qt::Key(key & ~Qt::KeyboardModifierMask), Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
    QCOMPARE(w.selectedBrush(), brush);
    QVERIFY(w.findChild<QToolButton*>(QString("brush%1").arg(brush))->isChecked());
  }

  // Keys typed in a field stay there; a click on the grid or the palette, or Enter or
  // Escape in the field, gives the keyboard back to the brush keys.
  void brushKeysAfterTyping_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("leave");
    QTest::newRow("hint, grid click") << "hintEdit" << "grid";
    QTest::newRow("hint, palette click") << "hintEdit" << "palette";
    QTest::newRow("hint, Escape") << "hintEdit" << "escape";
    QTest::newRow("hint, Enter") << "hintEdit" << "enter";
    QTest::newRow("title, Enter") << "titleEdit" << "enter";
    QTest::newRow("author, Escape") << "authorEdit" << "escape";
  }
  void brushKeysAfterTyping() {
    QFETCH(QString, field);
    QFETCH(QString, leave);
    EditorWindow w;
    activate(w);
    auto* edit = w.findChild<QWidget*>(field);
    edit->setFocus();
    QTest::keyClicks(edit, "first.5 w");
    const std::string typed = "first.5 w";
    const auto shown = [&] {
      return field == "hintEdit" ? w.meta().hint : field == "titleEdit" ? w.meta().title : w.meta().author;
    };
    QCOMPARE(shown(), typed);
    QCOMPARE(w.selectedBrush(), int(editor::kNothingCode));
    if (leave == "grid") clickCell(w, 3, 3, Qt::LeftButton);
    else if (leave == "palette") w.findChild<QToolButton*>("brush13")->click();
    else QTest::keyClick(edit, leave == "enter" ? Qt::Key_Return : Qt::Key_Escape);
    QVERIFY(!edit->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W);
    QCOMPARE(w.selectedBrush(), int(editor::kWallCode));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_5);
    QCOMPARE(w.selectedBrush(), int(editor::kFirstCarCode + 4));
    QCOMPARE(shown(), typed);
  }

  // Ctrl+click fills, Edit > Mirror mirrors; each is one undo step that undo takes back
  // whole.
  void fillAndMirrorAreOneStepEach() {
    EditorWindow w;
    const editor::EditorGrid start = w.grid();
    w.selectBrush(editor::kNothingCode);
    pressMouse(w, cellCentre(0, 0), Qt::LeftButton, Qt::ControlModifier);
    releaseMouse(w, cellCentre(0, 0), Qt::LeftButton);
    QCOMPARE(w.history()->count(), 1);
    QCOMPARE(w.history()->text(0), QString("fill 606 cells"));
    QCOMPARE(int(w.grid().at(24, 0)), int(editor::kNothingCode));
    QCOMPARE(w.grid().at(10, 24), start.at(10, 24));  // the jail stays
    w.history()->undo();
    QCOMPARE(w.grid().codes, start.codes);

    w.selectBrush(2);  // up, right, down
    clickCell(w, 3, 5, Qt::LeftButton);
    w.findChild<QAction*>("actionMirrorLeftRight")->trigger();
    QCOMPARE(w.history()->count(), 2);
    QCOMPARE(int(w.grid().at(21, 5)), 4);  // down, left, up
    QCOMPARE(int(w.grid().at(3, 5)), int(editor::kWallCode));
    w.findChild<QAction*>("actionMirrorUpDown")->trigger();
    QCOMPARE(int(w.grid().at(21, 17)), 4);
    QCOMPARE(w.history()->count(), 3);
    w.history()->undo();
    w.history()->undo();
    QCOMPARE(int(w.grid().at(3, 5)), 2);
    QCOMPARE(int(w.grid().at(21, 5)), int(editor::kWallCode));
  }

  // Ctrl+drag selects a rectangle without painting; Copy and Paste at the pointer,
  // Cut, and the arrow keys' Move are one undo step each; the jail is never written.
  void selectionCopyCutPasteMove() {
    EditorWindow w;
    activate(w);
    w.selectBrush(editor::kFirstCarCode);
    clickCell(w, 2, 2, Qt::LeftButton);
    w.selectBrush(editor::kNothingCode);
    clickCell(w, 3, 3, Qt::LeftButton);
    const editor::EditorGrid before = w.grid();
    pressMouse(w, cellCentre(2, 2), Qt::LeftButton, Qt::ControlModifier);
    moveMouse(w, cellCentre(3, 2), Qt::LeftButton);
    moveMouse(w, cellCentre(3, 3), Qt::LeftButton);
    releaseMouse(w, cellCentre(3, 3), Qt::LeftButton);
    QCOMPARE(w.selection(), QRect(2, 2, 2, 2));
    QCOMPARE(w.grid().codes, before.codes);  // selecting paints nothing
    const int steps = w.history()->count();
    QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier);
    moveMouse(w, cellCentre(10, 11), Qt::NoButton);
    QTest::keyClick(&w, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(w.history()->count(), steps + 1);
    QCOMPARE(int(w.grid().at(10, 11)), int(editor::kFirstCarCode));
    QCOMPARE(int(w.grid().at(11, 12)), int(editor::kNothingCode));
    QCOMPARE(w.selection(), QRect(10, 11, 2, 2));
    QTest::keyClick(&w, Qt::Key_Right);  // the pasted block one cell right
    QCOMPARE(w.history()->count(), steps + 2);
    QCOMPARE(int(w.grid().at(11, 11)), int(editor::kFirstCarCode));
    QCOMPARE(int(w.grid().at(10, 11)), int(editor::kNothingCode));
    QCOMPARE(w.selection(), QRect(11, 11, 2, 2));
    QTest::keyClick(&w, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(w.history()->count(), steps + 3);
    QCOMPARE(int(w.grid().at(11, 11)), int(editor::kNothingCode));
    // Pasted over the jail, its cells stay as they are.
    const editor::EditorGrid jail = w.grid();
    w.pasteAt(levelfiles::cellIndex(11, 23));
    QCOMPARE(w.grid().codes, jail.codes);
    QCOMPARE(w.history()->count(), steps + 3);
    for (int i = 0; i < 3; ++i) w.history()->undo();
    QCOMPARE(w.grid().codes, before.codes);
  }

  void picturesAreDistinctAndCellSized() {
    const editor::CellPictures pics = editor::drawCellPictures();
    for (int a = 0; a < editor::kPictureCount; ++a) {
      QCOMPARE(pics[a].size(), QSize(28, 28));
      for (int b = a + 1; b < editor::kPictureCount; ++b) QVERIFY2(pics[a] != pics[b], qPrintable(QString("%1 %2").arg(a).arg(b)));
    }
  }

  // A still click paints its cell; a drag paints every cell between two reported
  // positions, however far apart, and nothing on the way off the grid.
  void pressPaintsAndDragLeavesNoGap() {
    EditorWindow w;
    loadEmptyMap(w);
    w.selectBrush(editor::kWallCode);
    pressMouse(w, cellCentre(1, 1), Qt::LeftButton);
    editor::EditorGrid expected;
    expected.at(1, 1) = editor::kWallCode;
    QCOMPARE(w.grid().codes, expected.codes);
    // One report far along the row, then down a column, then a diagonal.
    moveMouse(w, cellCentre(9, 1), Qt::LeftButton);
    moveMouse(w, cellCentre(9, 6), Qt::LeftButton);
    moveMouse(w, cellCentre(12, 9), Qt::LeftButton);
    releaseMouse(w, cellCentre(12, 9), Qt::LeftButton);
    for (int x = 1; x <= 9; ++x) expected.at(x, 1) = editor::kWallCode;
    for (int y = 1; y <= 6; ++y) expected.at(9, y) = editor::kWallCode;
    for (int k = 0; k <= 3; ++k) expected.at(9 + k, 6 + k) = editor::kWallCode;
    QCOMPARE(w.grid().codes, expected.codes);
    QCOMPARE(w.history()->count(), 1);  // press to release: one step
    // Moves without a button paint nothing, and neither does a drag beside the grid.
    moveMouse(w, cellCentre(6, 6), Qt::NoButton);
    pressMouse(w, {900, 40}, Qt::LeftButton);
    moveMouse(w, {890, 60}, Qt::LeftButton);
    releaseMouse(w, {890, 60}, Qt::LeftButton);
    QCOMPARE(w.grid().codes, expected.codes);
    // A right click erases its cell at once.
    pressMouse(w, cellCentre(5, 1), Qt::RightButton);
    expected.at(5, 1) = 0;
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
    loadEmptyMap(w);
    w.selectBrush(editor::kWallCode);
    moveMouse(w, cellCentre(20, 3), Qt::LeftButton);
    w.selectBrush(editor::kFirstCarCode);
    moveMouse(w, cellCentre(20, 3), Qt::MouseButtons(buttons));
    QCOMPARE(int(w.grid().at(20, 3)), expected);
  }

  void jailAndGateCannotBePainted() {
    EditorWindow w;
    w.selectBrush(editor::kWallCode);
    for (int x = 8; x <= 16; ++x)
      for (int y = 23; y <= 24; ++y) {
        moveMouse(w, cellCentre(x, y), Qt::LeftButton);
        moveMouse(w, cellCentre(x, y), Qt::RightButton);
      }
    QCOMPARE(w.grid().codes, newGrid().codes);
  }

  void choosingABrushChangesOnlyThePreview() {
    EditorWindow w;
    loadEmptyMap(w);
    auto* preview = w.findChild<QLabel*>("brushPreview");
    for (int code : {18, 11, 3}) {
      w.selectBrush(code);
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
    loadEmptyMap(w);
    paintText(w, fullText());
    const QString saved = dir_.filePath("painted.lvx");
    {
      ModalAnswer answer(pickFile(saved));
      QCOMPARE(w.saveMapAsCommand(), EditorWindow::SaveResult::Saved);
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
    QCOMPARE(list(w, "speedList")->currentText(), QString("every 2500 ms"));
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
    w.selectBrush(7);
    {
      ModalAnswer answer(pickFile(file));
      w.loadMapCommand();
    }
    w.newMap();
    QCOMPARE(w.currentMapPath(), QString("undefiled.lvx"));
    QCOMPARE(w.grid().codes, newGrid().codes);
    QCOMPARE(w.settings(), settings);
    QCOMPARE(w.selectedBrush(), 7);
    ModalAnswer cancel(pickFile(QString()));
    QCOMPARE(w.saveMapCommand(), EditorWindow::SaveResult::Cancelled);  // asks again
    QCOMPARE(cancel.count(), 1);
  }

  // Title, author and hint typed in the side panel are saved after the map's own data:
  // a reader of the map alone (one zlib stream, nothing after it) and the game's map
  // reader see the same cells as without them, and the editor reads them back.
  void metadataIsStoredAfterTheMap() {
    editor::EditorGrid grid;
    editor::MapSettings settings;
    std::string error;
    QVERIFY(editor::parseTextMap(fullText().toStdString(), grid, settings, error));
    const QString plain = dir_.filePath("plain.lvx");
    QVERIFY(editor::saveMap(plain.toStdString(), grid, settings));
    EditorWindow w;
    activate(w);
    QVERIFY(w.loadMapFile(plain));
    QVERIFY(!w.isWindowModified());
    auto* title = w.findChild<QLineEdit*>("titleEdit");
    auto* author = w.findChild<QLineEdit*>("authorEdit");
    auto* hint = w.findChild<QPlainTextEdit*>("hintEdit");
    QTest::keyClicks(title, "Wide Loop");  // letters that are brush keys elsewhere
    QTest::keyClicks(author, "Ann");
    hint->setFocus();
    QTest::keyClicks(hint, "Turn the first arrow late");
    QCOMPARE(w.selectedBrush(), 0);  // typing picked no brush
    QCOMPARE(w.grid().codes, grid.codes);
    QVERIFY(w.isWindowModified());
    const levelfiles::MapMeta expected{"Wide Loop", "Turn the first arrow late", "Ann"};
    QCOMPARE(w.meta(), expected);
    const QString named = dir_.filePath("named.lvx");
    {
      ModalAnswer pick(pickFile(named));
      QCOMPARE(w.saveMapAsCommand(), EditorWindow::SaveResult::Saved);
    }
    QVERIFY(!w.isWindowModified());
    QVERIFY(levelfiles::readMapMetaFile(named.toStdString()) == expected);

    const QByteArray bytes = readAll(named), plainBytes = readAll(plain);
    QVERIFY(bytes.startsWith(plainBytes));  // the map's stream, then the block
    QVERIFY(bytes.size() > plainBytes.size());
    // One zlib stream inflated, as a reader that knows nothing of the block does.
    std::vector<uint8_t> content(64 * 1024), plainContent(64 * 1024);
    uLongf size = content.size(), plainSize = plainContent.size();
    uLong used = bytes.size(), plainUsed = plainBytes.size();
    QCOMPARE(uncompress2(content.data(), &size, reinterpret_cast<const Bytef*>(bytes.data()), &used), Z_OK);
    QCOMPARE(uncompress2(plainContent.data(), &plainSize, reinterpret_cast<const Bytef*>(plainBytes.data()), &plainUsed),
             Z_OK);
    QCOMPARE(qsizetype(used), plainBytes.size());  // it stopped where the map's stream ends
    content.resize(size);
    plainContent.resize(plainSize);
    QVERIFY(content == plainContent);
    // The game's own map reader, fed the saved bytes, loads the same cells.
    levelfiles::MapData withMeta, without;
    QVERIFY(levelfiles::loadLevelMapFromMemory(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size())), withMeta));
    QVERIFY(levelfiles::loadLevelMapFromMemory(
        std::span(reinterpret_cast<const uint8_t*>(plainBytes.data()), size_t(plainBytes.size())), without));
    QVERIFY(std::memcmp(withMeta.cells.data(), without.cells.data(), sizeof(withMeta.cells)) == 0);

    EditorWindow again;
    QVERIFY(again.loadMapFile(named));
    QCOMPARE(again.findChild<QLineEdit*>("titleEdit")->text(), QString("Wide Loop"));
    QCOMPARE(again.findChild<QLineEdit*>("authorEdit")->text(), QString("Ann"));
    QCOMPARE(again.findChild<QPlainTextEdit*>("hintEdit")->toPlainText(), QString("Turn the first arrow late"));
    QVERIFY(!again.isWindowModified());
    again.newMap();
    QCOMPARE(again.findChild<QLineEdit*>("titleEdit")->text(), QString());
    QVERIFY(again.meta().empty());
  }

  // A map of the campaign opens, and saved with nothing changed it holds the same
  // content as before, its metadata (if any) kept.
  void campaignMapSavedUnchanged() {
    QVERIFY2(QFile::exists(KORVANA_CAMPAIGN), "no campaign archive: build the korvana_content target");
    for (const char* entry : {"level1", "level5"}) {
      const auto original = levelfiles::readPackEntryToMemory(KORVANA_CAMPAIGN, entry);
      QVERIFY(original);
      const QString file = dir_.filePath(QString(entry) + ".lvx");
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(reinterpret_cast<const char*>(original->data()), qint64(original->size()));
      out.close();
      EditorWindow w;
      QVERIFY(w.loadMapFile(file));
      QCOMPARE(w.saveMapCommand(), EditorWindow::SaveResult::Saved);
      const QByteArray saved = readAll(file);
      const std::span<const uint8_t> savedBytes(reinterpret_cast<const uint8_t*>(saved.data()), size_t(saved.size()));
      std::vector<uint8_t> before, after;
      QCOMPARE(levelfiles::inflateMemory(*original, before, 1 << 24), 0);
      QCOMPARE(levelfiles::inflateMemory(savedBytes, after, 1 << 24), 0);
      QVERIFY2(before == after, entry);
      QVERIFY(levelfiles::readMapMeta(*original) == levelfiles::readMapMeta(savedBytes));
    }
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
    // The name field starts empty: no pattern that would become the file's name.
    const QString expected = "Korvana map (*.lvx)|All files (*)|Korvana map|";
    QCOMPARE(seen, QStringList({expected, expected}));
    QCOMPARE(w.currentMapPath(), QString("undefiled.lvx"));
    // A named map offers its own name to Save As.
    QVERIFY(w.loadMapFile(dir_.fixture("good")));
    QCOMPARE(w.saveMapAsCommand(), EditorWindow::SaveResult::Cancelled);
    QCOMPARE(seen.last(), "Korvana map (*.lvx)|All files (*)|Korvana map|good.lvx");
  }

  // A name typed without an extension is saved with ".lvx", which the game lists; one
  // with an extension keeps it.
  void saveAsAddsTheMapExtension_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain name") << "first_try" << "first_try.lvx";
    QTest::newRow("with .lvx") << "second.lvx" << "second.lvx";
    QTest::newRow("other extension") << "third.map" << "third.map";
  }
  void saveAsAddsTheMapExtension() {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    EditorWindow w;
    ModalAnswer pick(pickFile(dir_.filePath(typed)));
    QCOMPARE(w.saveMapAsCommand(), EditorWindow::SaveResult::Saved);
    QCOMPARE(w.currentMapPath(), dir_.filePath(written));
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList({written}));
    QCOMPARE(shownTitle(w), "gridwright - " + written);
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

  // Save As next to a map with the same title asks for a new one, prefilled with the
  // title and the first free number; Cancel saves nothing. Save onto the map itself, or
  // a map without a title, asks nothing.
  void saveAsAsksForANewTitle() {
    const QString first = dir_.filePath("first.lvx");
    {
      EditorWindow w;
      QVERIFY(w.loadMapFile(dir_.fixture("good")));
      w.findChild<QLineEdit*>("titleEdit")->setText("First Try");
      emit w.findChild<QLineEdit*>("titleEdit")->textEdited("First Try");
      for (int i = 0; i < 2; ++i) {  // the second time onto itself: its own title is no clash
        ModalAnswer pick(pickFile(first));
        QCOMPARE(w.saveMapAsCommand(), EditorWindow::SaveResult::Saved);
        QCOMPARE(pick.count(), 1);
      }
    }
    EditorWindow w;
    QVERIFY(w.loadMapFile(first));
    QString asked, offered;
    const auto answer = [&](bool accept) {
      return [&, accept](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) return pickFile(dir_.filePath("copy"))(dialog);
        auto* input = qobject_cast<QInputDialog*>(modal);
        QVERIFY(input);
        asked = input->labelText();
        offered = input->textValue();
        accept ? input->accept() : input->reject();
      };
    };
    {
      ModalAnswer cancel(answer(false));
      QCOMPARE(w.saveMapAsCommand(), EditorWindow::SaveResult::Cancelled);
      QCOMPARE(cancel.count(), 2);
    }
    QVERIFY(!QFile::exists(dir_.filePath("copy.lvx")));
    QVERIFY2(asked.contains("first.lvx") && asked.contains("First Try"), qPrintable(asked));
    QCOMPARE(offered, QString("First Try 2"));
    {
      ModalAnswer accept(answer(true));
      QCOMPARE(w.saveMapAsCommand(), EditorWindow::SaveResult::Saved);
    }
    QCOMPARE(levelfiles::readMapMetaFile(dir_.filePath("copy.lvx").toStdString())->title, std::string("First Try 2"));
    QCOMPARE(levelfiles::readMapMetaFile(first.toStdString())->title, std::string("First Try"));
    QCOMPARE(w.findChild<QLineEdit*>("titleEdit")->text(), QString("First Try 2"));
    QCOMPARE(editor::titleHolder(dir_.filePath("new.lvx"), ""), QString());
  }

  // The dialogs start in the game's levels/ beside the editor until a map is opened or
  // saved; then in that map's folder, in this run and the next.
  void dialogsStartInTheFolderLastUsed() {
    const QString game = dir_.filePath("game"), other = dir_.filePath("elsewhere");
    QVERIFY(QDir().mkpath(game + "/levels") && QDir().mkpath(other));
    QStringList seen;
    const auto look = [&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QVERIFY(dialog);
      seen << QFileInfo(dialog->directory().absolutePath()).canonicalFilePath();
      dialog->reject();
    };
    const QString map = other + "/moved.lvx";
    QVERIFY(QFile::copy(dir_.fixture("good"), map));
    {
      EditorWindow w;
      w.setMapFolder(game + "/levels");
      ModalAnswer answer(look);
      w.loadMapCommand();
      QVERIFY(w.loadMapFile(map));
      QCOMPARE(w.lastFolder(), other);
      w.newMap();
      w.loadMapCommand();
      QCOMPARE(w.saveMapAsCommand(), EditorWindow::SaveResult::Cancelled);
    }
    EditorWindow next;
    next.setMapFolder(game + "/levels");
    ModalAnswer answer(look);
    next.loadMapCommand();
    const QString levels = QFileInfo(game + "/levels").canonicalFilePath(), used = QFileInfo(other).canonicalFilePath();
    QCOMPARE(seen, QStringList({levels, used, used, used}));
  }

  void loadOfABadFileKeepsMapAndName() {
    const QString junk = dir_.filePath("junk.lvx");
    QFile f(junk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("convicts 1\n");
    f.close();
    EditorWindow w;
    w.selectBrush(editor::kFirstCarCode);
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

  // Closing a changed map asks what New and Load ask: Save, Discard or Cancel; Cancel,
  // Escape and the box's own close keep the editor open with the edit in place.
  void closePrompt_data() {
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("viaExit");
    QTest::addColumn<bool>("staysOpen");
    QTest::newRow("discard, named") << true << "discard" << false << false << false;
    QTest::newRow("save, named") << true << "save" << true << false << false;
    QTest::newRow("discard, unnamed") << false << "discard" << false << false << false;
    // Save wanted the map saved; a cancelled dialog must not throw it away.
    QTest::newRow("save, unnamed, dialog cancelled") << false << "save" << false << false << true;
    QTest::newRow("exit, discard") << true << "discard" << false << true << false;
    QTest::newRow("exit, save") << true << "save" << true << true << false;
    QTest::newRow("exit, cancel") << true << "cancel" << false << true << true;
    QTest::newRow("exit, escape") << true << "escape" << false << true << true;
    QTest::newRow("close, box closed") << false << "close box" << false << false << true;
  }
  void closePrompt() {
    QFETCH(bool, named);
    QFETCH(QString, answer);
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
    w.selectBrush(editor::kFirstCarCode);
    moveMouse(w, cellCentre(3, 3), Qt::LeftButton);
    QString shown;
    {
      ModalAnswer reply([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return answerBox(QMessageBox::Cancel)(modal);
        shown = box->text();
        QVERIFY(box->button(QMessageBox::Save) && box->button(QMessageBox::Discard) &&
                box->button(QMessageBox::Cancel));
        if (answer == "save") box->button(QMessageBox::Save)->click();
        else if (answer == "discard") box->button(QMessageBox::Discard)->click();
        else if (answer == "cancel") box->button(QMessageBox::Cancel)->click();
        else if (answer == "escape") QTest::keyClick(box, Qt::Key_Escape);
        else box->close();
      });
      if (viaExit) w.findChild<QAction*>("actionExit")->trigger();
      else QCOMPARE(w.close(), !staysOpen);
      QCOMPARE(reply.count(), 1 + (answer == "save" && !named ? 1 : 0));
    }
    QVERIFY2(shown.contains("unsaved changes"), qPrintable(shown));
    QCOMPARE(w.isVisible(), staysOpen);
    if (staysOpen) {
      QCOMPARE(int(w.grid().at(3, 3)), int(editor::kFirstCarCode));
      QVERIFY(w.isModified());
    }
    const QByteArray after = readAll(file);
    QCOMPARE(after != before, written);
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), named ? 1 : 0);
  }

  // Undo back to the saved map, or a hint typed and taken out again, leaves nothing to
  // ask about: the editor closes without a question.
  void noPromptAtTheSavedState() {
    const QString file = dir_.fixture("good");
    EditorWindow w;
    w.show();
    QVERIFY(w.loadMapFile(file));
    w.selectBrush(editor::kNothingCode);
    clickCell(w, 2, 2, Qt::LeftButton);
    clickCell(w, 4, 2, Qt::LeftButton);
    auto* hint = w.findChild<QPlainTextEdit*>("hintEdit");
    hint->setPlainText("x");
    QVERIFY(w.isModified());
    QVERIFY(shownTitle(w).contains('*'));
    hint->setPlainText("");
    w.history()->undo();
    QVERIFY(w.isModified());
    w.history()->undo();
    QVERIFY(!w.isModified());
    QVERIFY(!shownTitle(w).contains('*'));
    ModalAnswer reply(answerBox(QMessageBox::Cancel));
    QVERIFY(w.close());
    QCOMPARE(reply.count(), 0);
  }

  // The working map is autosaved while it differs from its file; an editor that ended
  // without saving (its lock gone with its process) has its work offered back:
  // Restore shows it as an unsaved change of its file, Cancel keeps it for later,
  // Discard deletes it. A clean map leaves no autosave.
  void autosaveIsOfferedBack() {
    const QString folder = dir_.filePath("autosave");
    const QString file = dir_.fixture("good");
    editor::EditorGrid edited;
    {
      EditorWindow w;
      w.setAutosaveFolder(folder);
      QVERIFY(w.loadMapFile(file));
      w.autosaveNow();
      QVERIFY(!QFile::exists(w.autosavePath()));
      w.selectBrush(editor::kNothingCode);
      clickCell(w, 2, 2, Qt::LeftButton);
      w.findChild<QLineEdit*>("titleEdit")->setText("Lost and found");
      w.findChild<QLineEdit*>("titleEdit")->textEdited("Lost and found");
      w.autosaveNow();
      QVERIFY(QFile::exists(w.autosavePath()));
      edited = w.grid();
      // As if that editor had been killed: its files under the name of a process that
      // is gone, and no lock.
      const QString dead = QDir(folder).filePath("session-999999");
      QVERIFY(QFile::copy(w.autosavePath(), dead + ".lvx"));
      QVERIFY(QFile::copy(w.autosavePath().chopped(4) + ".path", dead + ".path"));
      // The editor's own autosave is not offered to it; Cancel keeps the other one.
      {
        ModalAnswer cancel(answerBox(QMessageBox::Cancel));
        QVERIFY(!w.offerRecoveredWork());
        QCOMPARE(cancel.count(), 1);
      }
      QVERIFY(QFile::exists(dead + ".lvx"));
      ModalAnswer discard(answerBox(QMessageBox::Discard));
      QVERIFY(w.close());
      QVERIFY(!QFile::exists(w.autosavePath()));
    }
    QVERIFY(edited.codes != newGrid().codes);
    EditorWindow w;
    w.setAutosaveFolder(folder);
    QString shown;
    {
      ModalAnswer restore([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        shown = box->text();
        for (QAbstractButton* b : box->buttons())
          if (b->text() == "Restore") b->click();
      });
      QVERIFY(w.offerRecoveredWork());
    }
    QVERIFY2(shown.contains("good.lvx"), qPrintable(shown));
    QCOMPARE(w.grid().codes, edited.codes);
    QCOMPARE(w.meta().title, std::string("Lost and found"));
    QCOMPARE(QFileInfo(w.currentMapPath()).fileName(), QString("good.lvx"));
    QVERIFY(w.isModified());
    // The restored work is this editor's own autosave now; nothing is left to offer.
    QVERIFY(QFile::exists(w.autosavePath()));
    QCOMPARE(QDir(folder).entryList({"session-*.lvx"}, QDir::Files).size(), 1);
    {
      ModalAnswer discard(answerBox(QMessageBox::Discard));
      QVERIFY(w.close());
    }
    QVERIFY(QDir(folder).entryList({"session-*.lvx", "session-*.path"}, QDir::Files).isEmpty());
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
    w.selectBrush(editor::kFirstCarCode);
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
        if (box && box->button(QMessageBox::Save)) box->button(QMessageBox::Save)->click();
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

// What the editor tells about a map: the problem panel (and the level tool's check on
// the same maps), the trial runs of the built-in player, and play in the game.
#include <QGroupBox>
#include <QListWidget>
#include <QProcess>
#include <QUndoStack>

#include "editor/brushes.h"
#include "editor_test_support.h"

using editor::EditorWindow;
using namespace editor_test;

namespace {

QStringList panelLines(EditorWindow& w) {
  QStringList lines;
  auto* list = w.findChild<QListWidget*>("problemList");
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

QString panelTitle(EditorWindow& w) { return w.findChild<QGroupBox*>("problemBox")->title(); }

}  // namespace

class EditorChecksTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { dir_.startRun(); }
  void init() { dir_.startTest(); }
  void cleanup() { dir_.endTest(); }

  void problemsOfAMap_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("problem");
    QTest::newRow("good") << "good" << "";
    QTest::newRow("gate path") << "gate_path" << "(12, 23): a convict can walk back into the jail block";
    QTest::newRow("fork without an arrow") << "fork_without_arrow" << "(12, 12): fork without an arrow";
    QTest::newRow("dead end") << "dead_end" << "(6, 12): dead end";
    QTest::newRow("open border") << "open_border" << "(0, 5): open cell on the border of the grid";
    QTest::newRow("car off a lane end") << "car_off_lane_end" << "(5, 12): the car stands at no lane end";
    QTest::newRow("arrow into a wall") << "arrow_into_wall" << "(12, 16): the arrow can turn a convict into a closed cell";
    QTest::newRow("unreachable car") << "unreachable_car" << "(3, 3): no convict can reach this car";
    QTest::newRow("blocked gate") << "blocked_gate" << "(12, 22): the cell above the gate is not open";
    QTest::newRow("open jail") << "open_jail" << "(11, 22): the jail block is open here";
  }
  // The panel lists the problem the fixture was made with, and exactly what
  // korvana-level check prints before its verdicts.
  void problemsOfAMap() {
    QFETCH(QString, fixture);
    QFETCH(QString, problem);
    const QString file = dir_.fixture(fixture);
    QVERIFY(!file.isEmpty());
    EditorWindow w;
    QVERIFY(w.loadMapFile(file));
    const QStringList shown = panelLines(w);
    if (problem.isEmpty()) {
      QCOMPARE(shown, QStringList());
      QCOMPARE(panelTitle(w), QString("Problems: none"));
    } else {
      QVERIFY2(shown.contains(problem), qPrintable(shown.join(" | ")));
      QCOMPARE(panelTitle(w), QString("Problems: %1").arg(shown.size()));
    }

    QProcess tool;
    tool.start(KORVANA_LEVEL, {"check", file});
    QVERIFY(tool.waitForFinished(120000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QStringList printed = QString(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(printed.size(), shown.size() + 3);
    const QStringList verdicts = printed.mid(shown.size());
    QCOMPARE(printed.mid(0, shown.size()), shown);
    QVERIFY2(verdicts[0].startsWith("easy: ") && verdicts[1].startsWith("normal: ") && verdicts[2].startsWith("hard: "),
             qPrintable(verdicts.join(" | ")));
    QCOMPARE(tool.exitCode(), shown.isEmpty() && verdicts[2].startsWith("hard: won") ? 0 : 1);
  }

  void levelToolCannotReadAMap_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("no zlib stream") << QByteArray("convicts 1\n");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("short map") << qCompress(QByteArray(100, '\1')).mid(4);  // a zlib stream of 100 bytes
  }
  void levelToolCannotReadAMap() {
    QFETCH(QByteArray, content);
    const QString file = dir_.filePath("bad.lvx");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    for (const QString& path : {file, dir_.filePath("missing.lvx")}) {
      QProcess tool;
      tool.start(KORVANA_LEVEL, {"check", path});
      QVERIFY(tool.waitForFinished(60000));
      QCOMPARE(tool.exitCode(), 2);
      QCOMPARE(tool.readAllStandardOutput(), QByteArray());
      QVERIFY(tool.readAllStandardError().startsWith("korvana-level: "));
    }
  }

  // Painting, undo and a loaded map all update the panel; a picked problem frames its
  // cell until the problem is gone.
  void panelFollowsTheMap() {
    EditorWindow w;
    QVERIFY(w.loadMapFile(dir_.fixture("good")));
    QCOMPARE(panelLines(w), QStringList());
    list(w, "brushList")->setCurrentIndex(0);
    moveMouse(w, cellCentre(12, 12), Qt::LeftButton);  // the arrow at the junction goes
    moveMouse(w, cellCentre(0, 5), Qt::LeftButton);    // and the border opens
    moveMouse(w, cellCentre(0, 6), Qt::NoButton);
    QCOMPARE(panelLines(w), QStringList({"(0, 5): open cell on the border of the grid"}));
    QCOMPARE(w.highlightedCell(), -1);

    auto* panel = w.findChild<QListWidget*>("problemList");
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(panel->viewport(), Qt::LeftButton, {}, panel->visualItemRect(panel->item(0)).center());
    QCOMPARE(w.highlightedCell(), 0 * 25 + 5);

    w.history()->undo();
    QCOMPARE(panelLines(w), QStringList());
    QCOMPARE(w.highlightedCell(), -1);
    w.history()->redo();
    QCOMPARE(panelLines(w).size(), 1);
    list(w, "brushList")->setCurrentIndex(editor::kWallCode);
    moveMouse(w, cellCentre(0, 5), Qt::LeftButton);  // the border is closed again
    QVERIFY(panelLines(w).contains("(12, 12): fork without an arrow"));
    QVERIFY(!panelLines(w).contains("(0, 5): open cell on the border of the grid"));
    QCOMPARE(w.highlightedCell(), -1);
  }

 private:
  TestFolders dir_;
};

QTEST_MAIN(EditorChecksTest)
#include "editor_checks_test.moc"

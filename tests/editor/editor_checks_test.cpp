// What the editor tells about a map: the problem panel (and the level tool's check on
// the same maps), the trial runs of the built-in player, and play in the game.
#include <QElapsedTimer>
#include <QGroupBox>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QUndoStack>
#include <csignal>

#include "editor/brushes.h"
#include "editor_test_support.h"
#include "time_factor.h"

using editor::EditorWindow;
using namespace editor_test;

namespace {

QStringList listLines(EditorWindow& w, const char* name) {
  QStringList lines;
  auto* list = w.findChild<QListWidget*>(name);
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

QStringList panelLines(EditorWindow& w) { return listLines(w, "problemList"); }
QStringList trialLines(EditorWindow& w) { return listLines(w, "trialList"); }

QString panelTitle(EditorWindow& w) { return w.findChild<QGroupBox*>("problemBox")->title(); }

int trialProgress(EditorWindow& w) { return w.findChild<QProgressBar*>("trialProgress")->value(); }

// A stand-in for the game: notes its folder, its arguments and its process id, then
// stays until it is ended.
const char* const kFakeGame =
    "#!/bin/sh\n"
    "{ echo $$; pwd; for a in \"$@\"; do echo \"$a\"; done; } > started.tmp && mv started.tmp started.txt\n"
    "exec sleep 120\n";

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
    QTest::newRow("gate path") << "gate_path" << "(12, 23): way back into the jail: convicts must not walk back into the jail block";
    QTest::newRow("fork without an arrow") << "fork_without_arrow" << "(12, 12): fork without an arrow: convicts take one side of a fork by a fixed rule; an arrow lets the player choose";
    QTest::newRow("dead end") << "dead_end" << "(6, 12): dead end: a convict who walks in here reaches no car";
    QTest::newRow("dead ends behind a fork") << "fork_dead_ends" << "(18, 12): dead end: a convict who walks in here reaches no car";
    QTest::newRow("open border") << "open_border" << "(0, 5): open border: the maze must be closed all round, or convicts walk off the grid";
    QTest::newRow("car off a lane end") << "car_off_lane_end" << "(5, 12): car off a lane end: the game parks a car only at the closed end of a lane one cell wide";
    QTest::newRow("arrow into a wall") << "arrow_into_wall" << "(12, 16): arrow into a wall: one of the arrow's headings sends convicts into a closed cell";
    QTest::newRow("unreachable car") << "unreachable_car" << "(3, 3): unreachable car: no way from the gate leads here, however the arrows are turned";
    QTest::newRow("unentered lane") << "unentered_lane"
                                    << "warning: (3, 3): lane nobody enters: no convict's way enters this open floor, "
                                       "however the arrows are turned";
    QTest::newRow("blocked gate") << "blocked_gate" << "(12, 22): blocked gate: the cell above the gate must be open for convicts to leave the jail";
    QTest::newRow("open jail") << "open_jail" << "(11, 22): open jail wall: the jail must be walled in apart from its gate";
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
      QCOMPARE(panelTitle(w), problem.startsWith("warning: ") ? QString("Problems: none, warnings: %1").arg(shown.size())
                                                              : QString("Problems: %1").arg(shown.size()));
    }

    QProcess tool;
    tool.start(KORVANA_LEVEL, {"check", file});
    QVERIFY(tool.waitForFinished(120000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QStringList printed = QString(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(printed.size(), shown.size() + 3);
    const QStringList verdicts = printed.mid(shown.size());
    QCOMPARE(printed.mid(0, shown.size()), shown);
    // Each verdict ends with the run nobody clicks in, as the editor shows it.
    for (const QString& v : verdicts) QVERIFY2(v.contains("; with no clicks: "), qPrintable(v));
    QVERIFY2(verdicts[0].startsWith("easy (60% must escape): ") && verdicts[1].startsWith("normal (80% must escape): ") &&
                 verdicts[2].startsWith("hard (100% must escape): "),
             qPrintable(verdicts.join(" | ")));
    const bool sound = shown.isEmpty() || problem.startsWith("warning: ");  // warnings do not fail the check
    QCOMPARE(tool.exitCode(), sound && verdicts[2].startsWith("hard (100% must escape): won") ? 0 : 1);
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

  // A fork without an arrow hides nothing behind it: the panel lists the fork and the
  // dead end on each of its branches.
  void forkListsBothDeadEnds() {
    EditorWindow w;
    QVERIFY(w.loadMapFile(dir_.fixture("fork_dead_ends")));
    QStringList shown = panelLines(w);
    shown.sort();
    QCOMPARE(shown, QStringList({"(12, 12): fork without an arrow: convicts take one side of a fork by a fixed rule; an arrow lets the player choose", "(18, 12): dead end: a convict who walks in here reaches no car", "(6, 12): dead end: a convict who walks in here reaches no car"}));
  }

  // Painting, undo and a loaded map all update the panel; a picked problem frames its
  // cell until the problem is gone.
  void panelFollowsTheMap() {
    EditorWindow w;
    QVERIFY(w.loadMapFile(dir_.fixture("good")));
    QCOMPARE(panelLines(w), QStringList());
    w.selectBrush(0);
    clickCell(w, 12, 12, Qt::LeftButton);  // the arrow at the junction goes
    clickCell(w, 0, 5, Qt::LeftButton);    // and the border opens
    moveMouse(w, cellCentre(0, 6), Qt::NoButton);
    QCOMPARE(panelLines(w), QStringList({"(0, 5): open border: the maze must be closed all round, or convicts walk off the grid"}));
    QCOMPARE(w.highlightedCell(), -1);

    auto* panel = w.findChild<QListWidget*>("problemList");
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(panel->viewport(), Qt::LeftButton, {}, panel->visualItemRect(panel->item(0)).center());
    QCOMPARE(w.highlightedCell(), 0 * 25 + 5);

    w.history()->undo();
    w.history()->undo();
    QCOMPARE(panelLines(w), QStringList());
    QCOMPARE(w.highlightedCell(), -1);
    w.history()->redo();
    w.history()->redo();
    QCOMPARE(panelLines(w).size(), 1);
    w.selectBrush(editor::kWallCode);
    clickCell(w, 0, 5, Qt::LeftButton);  // the border is closed again
    QVERIFY(panelLines(w).contains("(12, 12): fork without an arrow: convicts take one side of a fork by a fixed rule; an arrow lets the player choose"));
    QVERIFY(!panelLines(w).contains("(0, 5): open border: the maze must be closed all round, or convicts walk off the grid"));
    QCOMPARE(w.highlightedCell(), -1);
  }

  void trialVerdicts_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("verdicts");
    // Patterns: times as m:ss, click counts, the escapes of the difficulty's target.
    const QString easy = "easy \\(60% must escape\\): ", normal = "normal \\(80% must escape\\): ",
                  hard = "hard \\(100% must escape\\): ";
    const QString shot = "lost at 0:\\d\\d: the \\d+(st|nd|rd|th) convict, (red|green), was shot at the blue car at "
                         "\\(5, 12\\); with no clicks: lost";
    const QString thoughtless = "; with no clicks: won, so the level needs no thought";
    QTest::newRow("winnable") << "good"
                              << QStringList{easy + "won in 0:\\d\\d with \\d+ clicks?" + thoughtless,
                                             normal + "won in 0:\\d\\d with \\d+ clicks?; with no clicks: lost",
                                             hard + "won in 0:\\d\\d with \\d+ clicks?; with no clicks: lost"};
    QTest::newRow("unwinnable") << "unwinnable" << QStringList{easy + shot, normal + shot, hard + shot};
    QTest::newRow("self-playing") << "self_playing"
                                  << QStringList{easy + "won in 0:\\d\\d with 0 clicks" + thoughtless,
                                                 normal + "won in 0:\\d\\d with 0 clicks" + thoughtless,
                                                 hard + "won in 0:\\d\\d with 0 clicks" + thoughtless};
  }
  // F5 runs the player at the three difficulties and once more without clicks; the
  // verdicts give the time, the clicks and whether the level plays itself.
  void trialVerdicts() {
    QFETCH(QString, fixture);
    QFETCH(QStringList, verdicts);
    EditorWindow w;
    QVERIFY(w.loadMapFile(dir_.fixture(fixture)));
    QCOMPARE(trialLines(w), QStringList({"easy (60% must escape): not tried", "normal (80% must escape): not tried",
                                         "hard (100% must escape): not tried"}));
    activate(w);
    QTest::keyClick(&w, Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(!w.trialRunning(), int(120000 * testTimeFactor()));
    const QStringList shown = trialLines(w);
    for (int i = 0; i < 3; ++i) {
      QVERIFY2(QRegularExpression("^" + verdicts[i] + "$").match(shown[i]).hasMatch(), qPrintable(shown[i]));
      QCOMPARE(shown[i], QString::fromStdString(editor::difficultyLabel(i + 1)) + ": " +
                             QString::fromStdString(editor::describeTrial(*w.trialResults()[i])) + "; " +
                             QString::fromStdString(editor::describeWithoutClicks(*w.trialResults()[i])));
    }
    qInfo("%s", qPrintable(shown.join(" | ")));
    QCOMPARE(trialProgress(w), 1000);
    const bool won = fixture != "unwinnable";
    QCOMPARE(w.findChild<QPushButton*>("saveSolutionButton")->isEnabled(), won);
    QCOMPARE(w.findChild<QPushButton*>("watchButton")->isEnabled(), won);
    // A lost verdict's line frames the car that shot the convict, as a problem does.
    auto* trials = w.findChild<QListWidget*>("trialList");
    QTest::mouseClick(trials->viewport(), Qt::LeftButton, {}, trials->visualItemRect(trials->item(2)).center());
    QCOMPARE(w.highlightedCell(), won ? -1 : 5 * 25 + 12);
  }

  // Watch solution writes the hardest won run as a replay that plays back through the
  // game's step to the same end, and starts the game's viewer on it from the game folder.
  void watchSolutionStartsTheViewer() {
    const QString game = dir_.filePath("game");
    QVERIFY(QDir().mkpath(game));
    QFile script(game + "/korvana");
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(kFakeGame);
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
    EditorWindow w;
    w.setGameFolder(game);
    QVERIFY(w.loadMapFile(dir_.fixture("good")));
    activate(w);
    QTest::keyClick(&w, Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(!w.trialRunning(), int(120000 * testTimeFactor()));
    QTest::mouseClick(w.findChild<QPushButton*>("watchButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(game + "/started.txt"), int(60000 * testTimeFactor()));
    const QStringList started = QString(readAll(game + "/started.txt")).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(started.size(), 5);
    ::kill(started[0].toInt(), SIGKILL);
    QCOMPARE(QFileInfo(started[1]).canonicalFilePath(), QFileInfo(game).canonicalFilePath());
    QCOMPARE(started.mid(2, 2), QStringList({"--window", "--replay"}));
    QCOMPARE(started[4], w.watchedReplayPath());
    QVERIFY(started[4].endsWith("good_solution_hard.kvr"));
    QProcess sim;
    sim.start(KORVANA_SIM, {"--replay", started[4]});
    QVERIFY(sim.waitForFinished(60000));
    QCOMPARE(sim.exitCode(), 0);  // the recorded run plays again the same way
    QVERIFY2(sim.readAllStandardOutput().contains("result won "), "the replayed run is not won");
  }

  // The runs go on in the background: the window takes events, paints and checks while
  // they run, and F5 again cancels them.
  void trialRunsInTheBackground() {
    EditorWindow w;
    QVERIFY(w.loadMapFile(dir_.fixture("blocked_gate")));  // nobody gets out: runs long
    activate(w);
    QTest::keyClick(&w, Qt::Key_F5);
    QVERIFY(w.trialRunning());
    QCOMPARE(w.findChild<QPushButton*>("tryButton")->text(), QString("Cancel (F5)"));
    QTRY_VERIFY_WITH_TIMEOUT(trialProgress(w) > 0, int(60000 * testTimeFactor()));  // reports reach the window's thread
    QVERIFY(w.trialRunning());
    w.selectBrush(0);
    clickCell(w, 12, 22, Qt::LeftButton);  // opens the gate's way meanwhile
    QCOMPARE(int(w.grid().at(12, 22)), 0);
    QVERIFY(!panelLines(w).contains("(12, 22): the cell above the gate is not open"));
    QVERIFY(w.trialRunning());
    QTest::keyClick(&w, Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(!w.trialRunning(), int(60000 * testTimeFactor()));
    QCOMPARE(trialLines(w).last(), QString("hard (100% must escape): cancelled"));
    QCOMPARE(w.findChild<QGroupBox*>("trialBox")->title(), QString("Trial runs (of an older map)"));
    QVERIFY(!w.findChild<QPushButton*>("saveSolutionButton")->isEnabled());
    QCOMPARE(w.findChild<QPushButton*>("tryButton")->text(), QString("Try (F5)"));
  }

  // Cancel acts at once however costly the map is to plan: on a ring that 45 convicts walk
  // for ever the player plans all of them every frame. A cancel seen only between slices
  // of frames waits for seconds of planning; one seen inside the planning ends the runs in
  // milliseconds. The bound is a liveness check far above that, times the suite's factor.
  void cancelEndsCostlyTrialsAtOnce() {
    EditorWindow w;
    QVERIFY(w.loadMapFile(dir_.fixture("ring")));
    activate(w);
    QTest::keyClick(&w, Qt::Key_F5);
    QVERIFY(w.trialRunning());
    QTRY_VERIFY_WITH_TIMEOUT(trialProgress(w) >= 100, int(120000 * testTimeFactor()));  // most convicts are out and walking
    QElapsedTimer cancelled;
    cancelled.start();
    QTest::keyClick(&w, Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(!w.trialRunning(), int(60000 * testTimeFactor()));
    const qint64 took = cancelled.elapsed();
    QVERIFY2(took < 1500 * testTimeFactor(), qPrintable(QString("cancel took %1 ms").arg(took)));
    QCOMPARE(trialLines(w).last(), QString("hard (100% must escape): cancelled"));
  }

  // The saved clicks replay to a win in the simulator, at the frame the trial won.
  void solutionReplaysToAWin() {
    const QString map = dir_.fixture("good");
    EditorWindow w;
    QVERIFY(w.loadMapFile(map));
    {
      ModalAnswer none(answerBox(QMessageBox::Cancel));
      QCOMPARE(w.saveSolutionCommand(), EditorWindow::SaveResult::Cancelled);  // nothing tried yet
      QCOMPARE(none.count(), 0);
    }
    w.tryMapCommand();
    QTRY_VERIFY_WITH_TIMEOUT(!w.trialRunning(), int(120000 * testTimeFactor()));
    const QString clicks = dir_.filePath("good.clicks");
    {
      ModalAnswer pick(pickFile(clicks));
      QCOMPARE(w.saveSolutionCommand(), EditorWindow::SaveResult::Saved);
    }
    QVERIFY(readAll(clicks).startsWith("# frame x y button: a winning run at hard difficulty"));
    QProcess sim;
    sim.start(KORVANA_SIM, {map, "--difficulty", "3", "--dying-frames", QString::number(editor::kTrialDyingFrames),
                            "--clicks", clicks});
    QVERIFY(sim.waitForFinished(120000));
    QCOMPARE(sim.exitCode(), 0);
    const QString result = QString(sim.readAllStandardOutput()).trimmed().split('\n').last();
    QCOMPARE(result.section(' ', 0, 3), QString("result won frames %1").arg(w.trialResults()[2]->frame + 1));
  }

  // F6 writes the map as it stands to a file of its own and starts the game on it in a
  // window, in the game folder, without waiting for it; the map's own file stays.
  void playStartsTheGame() {
    const QString map = dir_.fixture("good");
    const QByteArray before = readAll(map);
    const QString game = dir_.filePath("game");
    QVERIFY(QDir().mkpath(game));
    QFile script(game + "/korvana");
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(kFakeGame);
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));

    EditorWindow w;
    w.setGameFolder(game);
    QVERIFY(w.loadMapFile(map));
    w.selectBrush(editor::kWallCode);
    clickCell(w, 12, 14, Qt::LeftButton);
    activate(w);
    QTest::keyClick(&w, Qt::Key_F6);
    QVERIFY(!w.playedMapPath().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(game + "/started.txt"), int(60000 * testTimeFactor()));
    const QStringList started = QString(readAll(game + "/started.txt")).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(started.size(), 5);
    const pid_t pid = started[0].toInt();
    QVERIFY(pid > 0);
    QVERIFY(::kill(pid, 0) == 0);  // still running: the editor did not wait for it
    ::kill(pid, SIGTERM);
    QCOMPARE(QDir(started[1]).canonicalPath(), QDir(game).canonicalPath());
    QCOMPARE(started.mid(2), QStringList({"--window", "--map", w.playedMapPath()}));
    QCOMPARE(QFileInfo(w.playedMapPath()).fileName(), QString("good.lvx"));
    const QString expected = dir_.filePath("expected.lvx");
    QVERIFY(editor::saveMap(expected.toStdString(), w.grid(), w.settings()));
    QCOMPARE(readAll(w.playedMapPath()), readAll(expected));
    QCOMPARE(readAll(map), before);
    QVERIFY(w.isWindowModified());
    QCOMPARE(w.currentMapPath(), map);
  }

  void playWithoutTheGameSaysSo() {
    EditorWindow w;
    w.setGameFolder(dir_.filePath("nowhere"));
    QString shown;
    ModalAnswer reply(answerBox(QMessageBox::Ok, &shown));
    QVERIFY(!w.playCommand());
    QVERIFY2(shown.contains("The game was not found at " + dir_.filePath("nowhere/korvana")), qPrintable(shown));
  }

 private:
  TestFolders dir_;
};

QTEST_MAIN(EditorChecksTest)
#include "editor_checks_test.moc"

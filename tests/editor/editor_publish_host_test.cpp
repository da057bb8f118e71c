// gridwright's File > Publish against a real web host that publishes maps
// (korvana-server --verify on loopback): the trial's won run at hard, sent, proven by the
// host's worker and listed, as the dialog and the status lines say.
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>

#include "editor/app/publish_dialog.h"
#include "editor_test_support.h"
#include "published_maps.h"
#include "time_factor.h"
#include "web_host_process.h"

using editor::EditorWindow;
using namespace editor_test;

namespace {

// Splits the status file into its non-empty lines and drops each line's first space-separated
// field. For example, "x publish queued 7" becomes "publish queued 7".
QStringList statusLines(const QString& path) {
  QStringList lines;
  for (const QString& line : QString::fromUtf8(readAll(path)).split('\n', Qt::SkipEmptyParts))
    lines << line.section(' ', 1);
  return lines;
}

}  // namespace

class EditorPublishHostTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    dir_.startRun();
    // The variable is set before any window exists so that the editor writes its status lines into
    // this file.
    statusFile_ = dir_.settingsPath() + "/status.txt";
    qputenv("GRIDWRIGHT_STATUS_FILE", statusFile_.toUtf8());
  }
  void init() { dir_.startTest(); }
  void cleanup() { dir_.endTest(); }

  void publishedByTheHost() {
    WebHostProcess host(KORVANA_SERVER_BIN, (dir_.path() + "/host").toStdString(), KORVANA_CAMPAIGN_ARCHIVE);
    QVERIFY2(host.running(), ("korvana-server --verify did not start: " + host.output()).c_str());
    const QString url = QString::fromStdString(host.url());
    // Stores the host's loopback URL under the publish host key so that the editor publishes
    // there.
    QSettings(editor::kSettingsOrganisation, editor::kSettingsApplication).setValue(editor::kPublishHostKey, url);

    EditorWindow w;
    const QString map = dir_.filePath("two.lvx");
    {
      const std::vector<uint8_t> bytes = test_support::publishedMapFile();
      QFile f(map);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
    QVERIFY(w.loadMapFile(map));
    activate(w);
    // Only lines written after this count are checked. F5 starts the trial, and the wait scales
    // with testTimeFactor.
    qsizetype seen = statusLines(statusFile_).size();
    QTest::keyClick(&w, Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(statusLines(statusFile_).mid(seen).contains("trial done"), int(120000 * testTimeFactor()));
    seen = statusLines(statusFile_).size();

    QString problems;
    {
      // Only a refusal brings a message box; it is answered, and said.
      ModalAnswer box([&problems](QWidget* modal) {
        if (qobject_cast<QMessageBox*>(modal)) answerBox(QMessageBox::Ok, &problems)(modal);
      });
      QTest::keyClick(&w, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    }
    editor::PublishDialog* dialog = w.publishDialog();
    QVERIFY2(dialog, qPrintable("Ctrl+Shift+U did not open the publish dialog: " + problems));
    QTest::keyClick(dialog, Qt::Key_Return);  // Publish is the default button
    QTRY_VERIFY_WITH_TIMEOUT(dialog->finished(), int(180000 * testTimeFactor()));
    const QStringList said = statusLines(statusFile_).mid(seen);
    // Exactly two new lines: queued with an id, then published with an id. That second id must
    // match the dialog and the host's own output.
    QCOMPARE(said.size(), 2);
    QVERIFY2(QRegularExpression("^publish queued [1-9][0-9]*$").match(said[0]).hasMatch(), qPrintable(said[0]));
    const QRegularExpressionMatch published = QRegularExpression("^publish published ([1-9][0-9]*)$").match(said[1]);
    QVERIFY2(published.hasMatch(), qPrintable(said.join(" | ")));
    const QString id = published.captured(1);
    QCOMPARE(dialog->publishedId(), id.toLongLong());
    QCOMPARE(dialog->stateText(), "Published as map " + id + ": " + url + "/maps/" + id);
    QVERIFY2(host.waitForOutput("published map " + id.toStdString(), std::chrono::seconds(10)), host.output().c_str());
    dialog->close();

    // Withdrawn by the host's operator: sent again, the host refuses it in its own words.
    QCOMPARE(QProcess::execute(KORVANA_SERVER_BIN, {"maps", "hide", id, "--db", QString::fromStdString(host.store())}),
             0);
    seen = statusLines(statusFile_).size();
    {
      ModalAnswer box([&problems](QWidget* modal) {
        if (qobject_cast<QMessageBox*>(modal)) answerBox(QMessageBox::Ok, &problems)(modal);
      });
      // publishCommand opens the dialog in code, and publish() sends without a key press.
      dialog = w.publishCommand();
    }
    QVERIFY2(dialog, qPrintable(problems));
    dialog->publish();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->finished(), int(60000 * testTimeFactor()));
    QCOMPARE(dialog->stateText(), QString("Refused: the host withdrew this map"));
    // The refusal reaches the status file as one line, in the host's own words.
    QCOMPARE(statusLines(statusFile_).mid(seen), QStringList({"publish refused the host withdrew this map"}));
    dialog->close();
  }

 private:
  TestFolders dir_;
  QString statusFile_;
};

QTEST_MAIN(EditorPublishHostTest)
#include "editor_publish_host_test.moc"

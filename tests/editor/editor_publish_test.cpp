// File > Settings and File > Publish without a host that publishes: what Publish says is
// missing (all of it in one box, nothing sent), the host the settings keep, and the
// trial's run moved onto the map's file when only its title changed.
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>

#include "editor/app/publish_dialog.h"
#include "editor_test_support.h"
#include "published_maps.h"
#include "time_factor.h"

using editor::EditorWindow;
using namespace editor_test;

namespace {

QStringList statusLines(const QString& path) {
  QStringList lines;
  // "<ms> <words>": the words only.
  for (const QString& line : QString::fromUtf8(readAll(path)).split('\n', Qt::SkipEmptyParts))
    lines << line.section(' ', 1);
  return lines;
}

void writeFile(const QString& path, const std::vector<uint8_t>& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

void setHost(const QString& host) {
  QSettings(editor::kSettingsOrganisation, editor::kSettingsApplication).setValue(editor::kPublishHostKey, host);
}

// Publish, answering the box that lists what is missing; its text, or "" when the
// publish dialog opened instead (its summary into summary, then closed).
QString publishProblems(EditorWindow& w, const QString& runFile = {}, QString* summary = nullptr) {
  QString text;
  editor::PublishDialog* dialog = nullptr;
  {
    ModalAnswer box([&text](QWidget* modal) {
      if (qobject_cast<QMessageBox*>(modal)) answerBox(QMessageBox::Ok, &text)(modal);
    });
    dialog = w.publishCommand(runFile);
  }
  if (dialog) {
    if (summary) *summary = dialog->findChild<QLabel*>("publishSummary")->text();
    dialog->close();
    return {};
  }
  return text;
}

}  // namespace

class EditorPublishTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    dir_.startRun();
    statusFile_ = dir_.settingsPath() + "/status.txt";
    qputenv("GRIDWRIGHT_STATUS_FILE", statusFile_.toUtf8());
  }
  void init() { dir_.startTest(); }
  void cleanup() { dir_.endTest(); }

  // One box names everything missing; nothing goes out, and the status line says why.
  void publishListsWhatIsMissing() {
    EditorWindow w;
    const qsizetype before = statusLines(statusFile_).size();
    const QString text = publishProblems(w);
    QVERIFY2(text.contains("The map cannot be published yet:"), qPrintable(text));
    QStringList wanted = {"- no title", "- no author", "- no won run at hard: press Try (F5)",
                          "- no web host: set one in File > Settings..."};
    // A new map is all wall: the checker's errors are listed too.
    int errors = 0;
    for (const editor::MapProblem& p : w.problems())
      if (!p.warning) ++errors, wanted << "- " + QString::fromStdString(editor::describeProblem(p));
    QVERIFY(errors > 0);
    for (const QString& line : wanted) QVERIFY2(text.contains(line), qPrintable(line + " not in: " + text));
    QVERIFY(!w.publishDialog());
    const QStringList said = statusLines(statusFile_).mid(before);
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].startsWith("publish refused no title; no author; "), qPrintable(said[0]));

    // The published map with a title, an author and its run: only the host is missing.
    const QString map = dir_.filePath("two.lvx"), clicks = dir_.filePath("win.clicks");
    writeFile(map, test_support::publishedMapFile());
    const std::string winning = test_support::winningClicksText();
    writeFile(clicks, std::vector<uint8_t>(winning.begin(), winning.end()));
    QVERIFY(w.loadMapFile(map));
    QCOMPARE(publishProblems(w, clicks).count("\n- "), 1);
    QVERIFY(publishProblems(w, clicks).contains("- no web host"));
    // With a host the designer's own clicks make the run: the dialog opens.
    setHost("http://127.0.0.1:9");
    QCOMPARE(publishProblems(w, clicks), QString());
    // Clicks that lose, and a replay of another map, are refused with the checker's words.
    const QString none = dir_.filePath("none.clicks"), other = dir_.filePath("other.kvr");
    writeFile(none, {'#', '\n'});
    writeFile(other, test_support::recordProof(test_support::mapFileFromText(test_support::publishedMapText(3),
                                                                             test_support::publishedMeta())));
    const QString retitled = dir_.filePath("retitled.kvr");
    writeFile(retitled, test_support::proofOnOtherBytes());
    QVERIFY(publishProblems(w, none).contains("- the proof loses: "));
    QVERIFY(publishProblems(w, other).contains("- the proof was recorded on other map bytes"));
    // A replay of the same cells under another title is moved onto this file: it wins here too.
    QCOMPARE(publishProblems(w, retitled), QString());
    QVERIFY(publishProblems(w, dir_.filePath("gone.kvr")).contains("- cannot read the run "));
  }

  // A host that does not answer is no refusal: the dialog says so and offers to send again.
  void noAnswerIsNotARefusal() {
    // A loopback port nothing listens on: taken, then given back.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost));
    const QString dead = QString("http://127.0.0.1:%1").arg(taken.serverPort());
    taken.close();
    setHost(dead);
    EditorWindow w;
    const QString map = dir_.filePath("two.lvx"), clicks = dir_.filePath("win.clicks");
    writeFile(map, test_support::publishedMapFile());
    const std::string winning = test_support::winningClicksText();
    writeFile(clicks, std::vector<uint8_t>(winning.begin(), winning.end()));
    QVERIFY(w.loadMapFile(map));
    editor::PublishDialog* dialog = w.publishCommand(clicks);
    QVERIFY(dialog);
    const qsizetype before = statusLines(statusFile_).size();
    dialog->publish();
    auto* button = dialog->findChild<QPushButton*>("publishButton");
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), int(30000 * testTimeFactor()));
    QVERIFY(!dialog->finished());
    QCOMPARE(button->text(), QString("Try again"));
    QVERIFY2(dialog->stateText().startsWith("Not published: no answer from " + dead + ": "),
             qPrintable(dialog->stateText()));
    const QStringList said = statusLines(statusFile_).mid(before);
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].startsWith("publish failed no answer from " + dead), qPrintable(said[0]));
    dialog->close();
  }

  // A host that floods its answer is cut off after 16 KiB and not listened to.
  void aFloodedAnswerIsCutOff() {
    QTcpServer flooding;
    QVERIFY(flooding.listen(QHostAddress::LocalHost));
    const QByteArray flood = "HTTP/1.1 202 Accepted\r\nContent-Length: 4000000\r\n\r\njob 1\n" + QByteArray(4000000, 'x');
    QObject::connect(&flooding, &QTcpServer::newConnection, &flooding, [&flooding, &flood] {
      QTcpSocket* socket = flooding.nextPendingConnection();
      // The whole upload is read first, then answered with far more than an answer.
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &flood] {
        socket->readAll();
        if (!socket->property("answered").toBool()) {
          socket->setProperty("answered", true);
          socket->write(flood);
        }
      });
    });
    const QString host = QString("http://127.0.0.1:%1").arg(flooding.serverPort());
    setHost(host);
    EditorWindow w;
    const QString map = dir_.filePath("two.lvx"), clicks = dir_.filePath("win.clicks");
    writeFile(map, test_support::publishedMapFile());
    const std::string winning = test_support::winningClicksText();
    writeFile(clicks, std::vector<uint8_t>(winning.begin(), winning.end()));
    QVERIFY(w.loadMapFile(map));
    editor::PublishDialog* dialog = w.publishCommand(clicks);
    QVERIFY(dialog);
    dialog->publish();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->stateText().startsWith("Not published: "), int(30000 * testTimeFactor()));
    QCOMPARE(dialog->stateText(), "Not published: " + host + " answered with more than 16384 bytes");
    dialog->close();
  }

  // The host the settings dialog takes is kept for the next start; a host that is not a
  // web address is refused and the old one stays; an empty one forgets it.
  void settingsKeepTheHost() {
    EditorWindow w;
    QCOMPARE(w.webHost(), QString());
    const auto typeHost = [&w](const QString& host, bool ok) {
      QString warning;
      QPointer<QDialog> settings;
      ModalAnswer answer([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
          // A refused host leaves the dialog open: it is cancelled once the warning is answered.
          warning = box->text();
          box->button(QMessageBox::Ok)->click();
          QTimer::singleShot(0, settings, [settings] { settings->reject(); });
          return;
        }
        if (settings) return;  // the dialog again, after the warning
        settings = qobject_cast<QDialog*>(modal);
        QVERIFY(settings);
        auto* edit = modal->findChild<QLineEdit*>("webHostEdit");
        QVERIFY(edit);
        edit->setText(host);
        // Pressed once this answer returns: the warning it may bring is a modal of its own.
        QTimer::singleShot(0, modal, [modal] {
          modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
      });
      QCOMPARE(w.settingsCommand(), ok);
      QCOMPARE(warning.isEmpty(), ok);
    };
    typeHost("  http://127.0.0.1:8080/ ", true);
    QCOMPARE(w.webHost(), QString("http://127.0.0.1:8080"));
    QCOMPARE(EditorWindow().webHost(), QString("http://127.0.0.1:8080"));
    for (const char* bad : {"ftp://127.0.0.1", "127.0.0.1:8080", "http://", "http://host/?q=1"}) {
      typeHost(bad, false);
      QCOMPARE(w.webHost(), QString("http://127.0.0.1:8080"));
    }
    typeHost("", true);
    QCOMPARE(EditorWindow().webHost(), QString());
    QVERIFY(!QSettings(editor::kSettingsOrganisation, editor::kSettingsApplication).contains(editor::kPublishHostKey));
  }

  // The trial's won run at hard is published; a title typed after Try moves it onto the
  // new file (the host would otherwise refuse it as made on other bytes), a painted cell
  // needs Try again.
  void titleEditedAfterTryKeepsTheRun() {
    setHost("http://127.0.0.1:9");
    EditorWindow w;
    const QString map = dir_.filePath("two.lvx");
    writeFile(map, test_support::publishedMapFile());
    QVERIFY(w.loadMapFile(map));
    QVERIFY(publishProblems(w).contains("- no won run at hard: press Try (F5)"));
    activate(w);
    const qsizetype before = statusLines(statusFile_).size();
    QTest::keyClick(&w, Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(statusLines(statusFile_).mid(before).contains("trial done"),
                             int(120000 * testTimeFactor()));
    QCOMPARE(publishProblems(w), QString());

    auto* title = w.findChild<QLineEdit*>("titleEdit");
    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, "Two Cars Again");
    QCOMPARE(w.meta().title, std::string("Two Cars Again"));
    QString summary;
    QVERIFY2(publishProblems(w, {}, &summary).isEmpty(), "the run was not moved onto the retitled map");
    QVERIFY2(summary.contains("\"Two Cars Again\" by Test Designer"), qPrintable(summary));
    // A new title that breaks the rule is named as such.
    title->selectAll();
    QTest::keyClicks(title, QString(49, 'x'));
    QVERIFY(publishProblems(w).contains("- title longer than 48 characters"));

    // The cells changed: the run says nothing about them.
    clickCell(w, 11, 13, Qt::RightButton);
    QVERIFY(publishProblems(w).contains("- no won run at hard: press Try (F5)"));
  }

 private:
  TestFolders dir_;
  QString statusFile_;
};

QTEST_MAIN(EditorPublishTest)
#include "editor_publish_test.moc"

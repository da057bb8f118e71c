#pragma once
// File > Publish: the upload goes to the web host (POST /maps/publish), then the editor
// asks the host about its proof once a second until it is listed or refused
// (docs/map-publishing.md). PublishSender speaks to the host; PublishDialog shows what
// is sent and what came of it.
#include <QByteArray>
#include <QDialog>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTimer;

namespace editor {

// Every request has a time of its own, so a silent host never holds the dialog.
inline constexpr int kPublishSendTimeoutMs = 60 * 1000;  // the upload, up to 5 MiB
inline constexpr int kPublishAskTimeoutMs = 10 * 1000;   // each question about the proof
inline constexpr int kPublishAskEveryMs = 1000;
inline constexpr int kPublishWaitMs = 3 * 60 * 1000;     // the proof, from the host's "job N"

struct PublishProgress {
  enum class Stage { Sending, Queued, Published, Refused, Failed };
  Stage stage = Stage::Sending;
  int64_t number = 0;                // Queued: the job; Published: the map's id
  std::vector<std::string> reasons;  // Refused: the host's (or its worker's); Failed: what went wrong
  bool dropped = false;              // Refused by the worker's proof, after the host took the upload
};

class PublishSender : public QObject {
 public:
  PublishSender(QObject* parent, std::function<void(const PublishProgress&)> report);
  ~PublishSender() override;

  // Sends `upload` (editor::encodePublishUpload's bytes) to host (http[s]://name[:port],
  // no trailing '/'); reports each stage, the last one Published, Refused or Failed.
  void start(const QString& host, const QByteArray& upload);
  bool busy() const { return reply_ != nullptr || asking_; }
  // Stops a request on its way and the questions; nothing more is reported.
  void cancel();

 private:
  // Follows a request: its body read within bounds, done called once it ends (or it was
  // cut off after timeoutMs in all).
  void watch(QNetworkReply* reply, int timeoutMs, void (PublishSender::*done)());
  void finishUpload();
  void askAboutJob();
  void finishQuestion();
  // The reply's status and (bounded) body, read as the host's answer.
  void readAnswer(QNetworkReply* reply, long& status, QByteArray& body, QString& error);
  void fail(std::string why);

  std::function<void(const PublishProgress&)> report_;
  QNetworkAccessManager* network_ = nullptr;
  QNetworkReply* reply_ = nullptr;
  QByteArray replyBody_;
  bool replyTooLong_ = false;
  bool timedOut_ = false;
  QTimer* askTimer_ = nullptr;
  QTimer* requestTimer_ = nullptr;
  QElapsedTimer waited_;
  QString host_;
  int64_t job_ = 0;
  bool asking_ = false;
};

class PublishDialog : public QDialog {
 public:
  // summary: what is published ("Two Cars" by Test Designer, its run); host as above.
  PublishDialog(QWidget* parent, const QString& summary, const QString& host, QByteArray upload);

  // The Publish button: sends the upload (once).
  void publish();
  // The last line shown: "Published as map 7: http://host/maps/7", "Refused: ...".
  QString stateText() const;
  bool finished() const { return finished_; }
  // The map's id once published, else 0.
  int64_t publishedId() const { return publishedId_; }

 private:
  void showProgress(const PublishProgress& progress);

  QString host_;
  QByteArray upload_;
  QLabel* state_ = nullptr;
  QPushButton* publishButton_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  PublishSender* sender_ = nullptr;
  bool finished_ = false;
  int64_t publishedId_ = 0;
};

}  // namespace editor

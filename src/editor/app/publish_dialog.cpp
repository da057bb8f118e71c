/*
 * Publishes a map upload and shows how it went. PublishSender follows one reply at a time: watch
 * bounds the body and arms a timer, and the finish handler reads the answer through readAnswer and
 * parsePublishAnswer. A queued answer starts a question about the job every kPublishAskEveryMs
 * until it is published, refused, unknown to the host or kPublishWaitMs has passed. Each stage
 * goes to report_, which PublishDialog turns into label text, button states and a status line.
 * cancel, also run when the dialog finishes and when the sender is destroyed, detaches and aborts
 * the reply so nothing more is reported.
 */
#include "editor/app/publish_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <string_view>
#include <utility>

#include "editor/app/status_file.h"
#include "editor/publish.h"
#include "protocol/web_host.h"

namespace editor {

PublishSender::PublishSender(QObject* parent, std::function<void(const PublishProgress&)> report)
    : QObject(parent), report_(std::move(report)) {
  network_ = new QNetworkAccessManager(this);
  askTimer_ = new QTimer(this);
  // Single shot and restarted only after an answer, so questions never overlap and reply_ holds at
  // most one request.
  askTimer_->setSingleShot(true);
  connect(askTimer_, &QTimer::timeout, this, [this] { askAboutJob(); });
  requestTimer_ = new QTimer(this);
  requestTimer_->setSingleShot(true);
  connect(requestTimer_, &QTimer::timeout, this, [this] {
    // reply_ is null once the request has finished or been cancelled, so a late timeout does
    // nothing.
    if (!reply_) return;
    // Set before the abort so the finish handler it leads to reports a timeout rather than the
    // abort's own error.
    timedOut_ = true;
    reply_->abort();
  });
}

PublishSender::~PublishSender() { cancel(); }

void PublishSender::cancel() {
  asking_ = false;
  askTimer_->stop();
  requestTimer_->stop();
  if (QNetworkReply* reply = std::exchange(reply_, nullptr)) {
    // Disconnected before the abort so the abort reaches no finish handler and nothing more is
    // reported.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
}

namespace {

QNetworkRequest requestFor(const QString& url, int timeoutMs) {
  QNetworkRequest request{QUrl(url)};
  // The transfer timeout ends a request that receives nothing for timeoutMs.
  request.setTransferTimeout(timeoutMs);
  // The answers are the host's own: a redirect elsewhere is not one.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  return request;
}

PublishProgress progressAt(PublishProgress::Stage stage) {
  PublishProgress p;
  p.stage = stage;
  return p;
}

// A refusal says why; one that does not (a bare 413) is named by its status.
std::vector<std::string> answerReasons(const PublishAnswer& a, long status) {
  // A refusal with no reasons and no text, answered with status 413, becomes the single reason
  // "HTTP 413".
  if (!a.reasons.empty()) return a.reasons;
  return {a.text.empty() ? "HTTP " + std::to_string(status) : a.text};
}

}  // namespace

void PublishSender::start(const QString& host, const QByteArray& upload) {
  // Ends an earlier request or round of questions first, so it cannot report into this upload.
  cancel();
  host_ = host;
  job_ = 0;
  QNetworkRequest request = requestFor(host_ + protocol::kMapPublishPath, kPublishSendTimeoutMs);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
  watch(network_->post(request, upload), kPublishSendTimeoutMs, &PublishSender::finishUpload);
  report_(progressAt(PublishProgress::Stage::Sending));
}

void PublishSender::watch(QNetworkReply* reply, int timeoutMs, void (PublishSender::*done)()) {
  reply_ = reply;
  replyBody_.clear();
  replyTooLong_ = false;
  timedOut_ = false;
  connect(reply_, &QNetworkReply::readyRead, this, [this] {
    // The answers are a few lines: a host that sends more is cut off, not buffered.
    replyBody_ += reply_->read(qint64(kMaxPublishAnswerBytes) + 1 - replyBody_.size());
    if (replyBody_.size() > qsizetype(kMaxPublishAnswerBytes)) {
      replyTooLong_ = true;
      reply_->abort();
    }
  });
  connect(reply_, &QNetworkReply::finished, this, [this, done] {
    requestTimer_->stop();
    (this->*done)();
  });
  // The transfer timeout ends a silent request; this ends one a host keeps alive by
  // trickling its answer.
  requestTimer_->start(timeoutMs);
}

void PublishSender::readAnswer(QNetworkReply* reply, long& status, QByteArray& body, QString& error) {
  // A body not already cut off takes the rest of the reply up to exactly the limit.
  body = replyBody_ + (replyTooLong_ ? QByteArray() : reply->read(qint64(kMaxPublishAnswerBytes) - replyBody_.size()));
  replyBody_.clear();
  const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // No HTTP status (a failed connection, an abort) reads as 0.
  status = code.isValid() ? long(code.toInt()) : 0;
  error.clear();
  // An HTTP error status with an answer is not an error here; it is left to parsePublishAnswer to
  // read.
  if (replyTooLong_) error = host_ + " answered with more than " + QString::number(kMaxPublishAnswerBytes) + " bytes";
  else if (timedOut_)
    error = "no whole answer from " + host_ + " within " + QString::number(requestTimer_->interval() / 1000) + " s";
  else if (status == 0) error = "no answer from " + host_ + ": " + reply->errorString();
}

void PublishSender::fail(std::string why) {
  // Clearing asking_ makes a pending askAboutJob return without a request.
  asking_ = false;
  PublishProgress p = progressAt(PublishProgress::Stage::Failed);
  p.reasons.push_back(std::move(why));
  report_(p);
}

void PublishSender::finishUpload() {
  QNetworkReply* reply = std::exchange(reply_, nullptr);
  // Deletion waits for the event loop, so the reply can still be read below.
  reply->deleteLater();
  long status = 0;
  QByteArray body;
  QString error;
  readAnswer(reply, status, body, error);
  if (!error.isEmpty()) return fail(error.toStdString());
  const PublishAnswer a = parsePublishAnswer(status, std::string_view(body.constData(), size_t(body.size())));
  switch (a.kind) {
    case PublishAnswerKind::Published: {
      PublishProgress p = progressAt(PublishProgress::Stage::Published);
      p.number = a.number;
      return report_(p);
    }
    case PublishAnswerKind::Refused:
    case PublishAnswerKind::Dropped: {
      PublishProgress p = progressAt(PublishProgress::Stage::Refused);
      p.reasons = answerReasons(a, status);
      return report_(p);
    }
    case PublishAnswerKind::Queued: {
      job_ = a.number;
      PublishProgress p = progressAt(PublishProgress::Stage::Queued);
      p.number = job_;
      report_(p);
      // waited_ counts from the queued answer, which is where kPublishWaitMs starts.
      asking_ = true;
      waited_.start();
      askTimer_->start(kPublishAskEveryMs);
      return;
    }
    default:
      // Busy (429, 503), a storage fault, or no host that publishes at that address.
      return fail("the host took nothing (HTTP " + std::to_string(status) + "): " + a.text);
  }
}

void PublishSender::askAboutJob() {
  if (!asking_) return;
  watch(network_->get(requestFor(host_ + "/verify.php?job=" + QString::number(job_), kPublishAskTimeoutMs)),
        kPublishAskTimeoutMs, &PublishSender::finishQuestion);
}

void PublishSender::finishQuestion() {
  QNetworkReply* reply = std::exchange(reply_, nullptr);
  reply->deleteLater();
  long status = 0;
  QByteArray body;
  QString error;
  readAnswer(reply, status, body, error);
  std::string last = error.toStdString();
  if (error.isEmpty()) {
    const PublishAnswer a = parsePublishAnswer(status, std::string_view(body.constData(), size_t(body.size())));
    if (a.kind == PublishAnswerKind::Published) {
      asking_ = false;
      PublishProgress p = progressAt(PublishProgress::Stage::Published);
      p.number = a.number;
      return report_(p);
    }
    if (a.kind == PublishAnswerKind::Dropped || a.kind == PublishAnswerKind::Refused) {
      asking_ = false;
      PublishProgress p = progressAt(PublishProgress::Stage::Refused);
      p.reasons = answerReasons(a, status);
      p.dropped = true;
      return report_(p);
    }
    // A host that forgot the job will not remember it by being asked again.
    if (status == 400 || status == 404)
      return fail("the host does not know job " + std::to_string(job_) + ": " + a.text);
    // Kept so a final timeout failure can say what the host answered last.
    last = a.kind == PublishAnswerKind::Pending ? "pending" : a.text;
  }
  // Busy, silent for a moment or still proving: asked again until the time is up.
  if (waited_.elapsed() + kPublishAskEveryMs > kPublishWaitMs)
    return fail("no decision on job " + std::to_string(job_) + " within " + std::to_string(kPublishWaitMs / 60000) +
                " minutes (last: " + last + ")");
  // Reached only while elapsed + 1000 ms stays within the wait: at 179500 ms elapsed of 180000 the
  // sender fails instead of asking again.
  askTimer_->start(kPublishAskEveryMs);
}

PublishDialog::PublishDialog(QWidget* parent, const QString& summary, const QString& host, QByteArray upload)
    : QDialog(parent), host_(host), upload_(std::move(upload)) {
  setObjectName("publishDialog");
  setWindowTitle("Publish");
  auto* layout = new QVBoxLayout(this);
  auto* what = new QLabel(summary + "\n\nto " + host_, this);
  what->setObjectName("publishSummary");
  what->setTextFormat(Qt::PlainText);
  what->setWordWrap(true);
  layout->addWidget(what);
  state_ = new QLabel("The host plays the run again before it lists the map.", this);
  state_->setObjectName("publishState");
  state_->setTextFormat(Qt::PlainText);
  state_->setWordWrap(true);
  state_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  state_->setMinimumWidth(420);
  layout->addWidget(state_);
  auto* buttons = new QDialogButtonBox(this);
  publishButton_ = buttons->addButton("Publish", QDialogButtonBox::AcceptRole);
  publishButton_->setObjectName("publishButton");
  publishButton_->setDefault(true);
  closeButton_ = buttons->addButton(QDialogButtonBox::Cancel);
  closeButton_->setObjectName("publishCloseButton");
  layout->addWidget(buttons);
  connect(publishButton_, &QPushButton::clicked, this, [this] { publish(); });
  connect(closeButton_, &QPushButton::clicked, this, [this] { reject(); });
  // The sender is the dialog's child and reports only through showProgress.
  sender_ = new PublishSender(this, [this](const PublishProgress& p) { showProgress(p); });
  // Closing the dialog stops what is on its way; the host decides without the editor.
  connect(this, &QDialog::finished, this, [this] { sender_->cancel(); });
}

void PublishDialog::publish() {
  // Ignores presses while a request or questions are on their way and after a decision; a failure
  // clears finished_, which allows another try.
  if (sender_->busy() || finished_) return;
  publishButton_->setEnabled(false);
  sender_->start(host_, upload_);
}

QString PublishDialog::stateText() const { return state_->text(); }

void PublishDialog::showProgress(const PublishProgress& p) {
  QString text;
  switch (p.stage) {
    case PublishProgress::Stage::Sending: text = "Sending the map and its run to " + host_ + "..."; break;
    case PublishProgress::Stage::Queued:
      text = QString("The host plays the run again (job %1)...").arg(p.number);
      statusLine("publish queued " + std::to_string(p.number));
      break;
    case PublishProgress::Stage::Published:
      // finished_ set here stops publish from sending the same upload again.
      finished_ = true;
      publishedId_ = p.number;
      // Put together, not through arg(): "%3" followed by the id's digits would read as %31.
      text = "Published as map " + QString::number(p.number) + ": " + host_ + protocol::kMapPagePrefix +
             QString::number(p.number);
      statusLine("publish published " + std::to_string(p.number));
      break;
    case PublishProgress::Stage::Refused:
      finished_ = true;
      for (const std::string& r : p.reasons)
        text += (text.isEmpty() ? "" : "\n") + QString("Refused: ") + QString::fromStdString(r);
      statusLine(std::string(p.dropped ? "publish dropped " : "publish refused ") + joinedReasons(p.reasons));
      break;
    case PublishProgress::Stage::Failed:
      // Not a refusal: the same upload may be sent again.
      finished_ = false;
      publishButton_->setEnabled(true);
      publishButton_->setText("Try again");
      text = "Not published: " + QString::fromStdString(joinedReasons(p.reasons));
      statusLine("publish failed " + joinedReasons(p.reasons));
      break;
  }
  state_->setText(text);
  // Once the host has decided there is nothing to cancel, so the button reads Close.
  if (finished_) closeButton_->setText("Close");
}

}  // namespace editor

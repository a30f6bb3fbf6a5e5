/*
 * Fetches a page with GET, passes its text to connected slots and remembers in the settings what
 * was seen and until when to stay quiet. get() checks the address, the number of open replies and,
 * for a silent fetch, the suppression date before send() starts the transfer. The finished reply
 * passes through replyFinished(), handleReply() and handleText(). The manager and the counters are
 * shared by all requests without locking, and openReplyCount must change together with reply_.
 */
#include "shell/HttpRequest.h"

#include "support/Clock.h"
#include "support/Logger.h"
#include "support/SettingsHandle.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int kDeferMilliseconds = 500;

QNetworkAccessManager* sharedManager = nullptr;
int livingRequests = 0;
int openReplyCount = 0;
int nextRequestId = 1;

bool isLoopbackHost(const QString& host)
{
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1")
           || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

// Empty when the address may be fetched, else why not.
QString refusalReason(const QString& address)
{
    if (qEnvironmentVariable("TESSARO_OFFLINE") == QLatin1String("1"))
        return QStringLiteral("Update and news checks are off");
    // Strict mode rejects malformed text instead of repairing it; a relative address such as
    // "news.htm" is valid but has no host, hence the second test.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("Http request for \"%1\" not sent: no valid address").arg(address);
    if (url.scheme() == QLatin1String("https"))
        return {};
    if (url.scheme() == QLatin1String("http") && isLoopbackHost(url.host()))
        return {};
    return QStringLiteral("Http request for %1 not sent: only https is fetched").arg(address);
}

// The part of `text` from "<html>" to the end of "</html>"; a missing marker counts as
// position -1 and a negative start as the beginning with the length shortened as much.
QString htmlElement(const QString& text)
{
    qsizetype start = text.indexOf(QLatin1String("<html>"));
    // The 7 is the length of "</html>". For "x<html>a</html>y" start is 1 and the end marker is at
    // 8, so the length is 8 + 7 - 1 = 14, both markers included.
    qsizetype length = text.indexOf(QLatin1String("</html>")) + 7 - start;
    if (start < 0) {
        length += start;
        start = 0;
    }
    return length > 0 ? text.mid(start, length) : QString();
}

} // namespace

HttpRequest::HttpRequest(const QString& url, const QString& group, int cacheReplies,
                         QObject* parent)
    : QObject(parent), url_(url), group_(group), cacheReplies_(cacheReplies)
{
    if (livingRequests++ == 0)
        sharedManager = new QNetworkAccessManager;
}

// A reply still open is aborted silently; the manager goes with the last request.
HttpRequest::~HttpRequest()
{
    // Must come before the manager is deleted: the manager owns its replies, and dropReply() still
    // uses this one.
    dropReply();
    if (--livingRequests == 0) {
        delete sharedManager;
        sharedManager = nullptr;
    }
}

int HttpRequest::openReplies()
{
    return openReplyCount;
}

void HttpRequest::get(bool explicitFetch)
{
    // Stored before any check because a deferred retry passes this flag on; a later call during
    // the wait replaces it.
    explicitFetch_ = explicitFetch;
    if (!sendingAllowed())
        return;
    // Sending only with 0 or 1 replies open keeps the total at two or fewer.
    if (openReplyCount > 1) {
        if (!deferred_)
            deferGet();
        return;
    }
    if (!explicitFetch && isSuppressed())
        return;
    send();
}

// The deferred flag, not the request id, keeps the retry going: a request whose last
// attempt failed is retried like any other.
void HttpRequest::deferGet()
{
    // The retry goes through get(), so the address and the suppression are checked again after the
    // wait.
    if (openReplyCount <= 1) {
        deferred_ = false;
        get(explicitFetch_);
        return;
    }
    deferred_ = true;
    // A get that went out meanwhile ends the wait.
    QTimer::singleShot(kDeferMilliseconds, this, [this] {
        if (deferred_)
            deferGet();
    });
    appLog() << QStringLiteral("Http request for %1 queued in HttpRequest::deferGet()").arg(url_);
}

bool HttpRequest::sendingAllowed()
{
    const QString reason = refusalReason(url_);
    if (reason.isEmpty())
        return true;
    // Each call checks the address again, but a request logs its refusal just once.
    if (!refusalLogged_)
        appLog() << reason;
    refusalLogged_ = true;
    return false;
}

void HttpRequest::send()
{
    dropReply();
    deferred_ = false;
    QNetworkRequest request{QUrl(url_)};
    // A redirect such as 301 is not followed: it ends in handleReply() as a non-200 status, so no
    // address is fetched that sendingAllowed() has not checked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(transferTimeoutMs_);
    tooLarge_ = false;
    QNetworkReply* reply = sharedManager->get(request);
    reply_ = reply;
    requestId_ = nextRequestId++;
    ++openReplyCount;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        if (received > kMaxReplyBytes && !tooLarge_) {
            // Set before abort(), which emits finished(): handleReply() then needs the flag to
            // tell this case from a failed transfer.
            tooLarge_ = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { replyFinished(reply); });
}

void HttpRequest::dropReply()
{
    if (!reply_)
        return;
    QNetworkReply* reply = reply_;
    // abort() emits finished(). With the pointer cleared and the signals disconnected first,
    // replyFinished() cannot lower the count a second time.
    reply_ = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    --openReplyCount;
    requestId_ = -1;
}

void HttpRequest::replyFinished(QNetworkReply* reply)
{
    if (reply != reply_)
        return;
    // Released before handleReply() emits signals, so connected slots see isBusy() as false;
    // deleteLater() keeps the reply readable until then.
    reply_ = nullptr;
    --openReplyCount;
    reply->deleteLater();
    handleReply(reply);
    requestId_ = -1;
}

void HttpRequest::handleReply(QNetworkReply* reply)
{
    if (tooLarge_) {
        appLog() << QStringLiteral("Http request for %1 aborted: reply larger than %2 bytes")
                        .arg(url_).arg(kMaxReplyBytes);
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors from 200 on are the server's answers (a 404 among them): the status tells.
    const bool transportError = reply->error() != QNetworkReply::NoError && reply->error() < 200;
    // A timeout is error 5 and stops here, while a 404 is error 203 and goes on to report its
    // status.
    if (transportError || !status.isValid()) {
        appLog() << QStringLiteral("Http request for %1 failed with error %2")
                        .arg(url_, reply->errorString());
        return;
    }
    emit httpStatusCode(status.toInt());
    if (status.toInt() != 200) {
        appLog() << QStringLiteral("Http request for %1 return no error but non-200 status code %2 - %3")
                        .arg(url_)
                        .arg(status.toInt())
                        .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        return;
    }
    handleText(QString::fromLatin1(reply->readAll()));
}

void HttpRequest::handleText(QString text)
{
    const SettingsHandle settings;
    if (cacheReplies_ == 1) {
        text = htmlElement(text);
        // An unchanged page stays silent unless the user asked. With no stored copy, an empty
        // element counts as unchanged too.
        if (text == settings->value(key("Cache")).toString() && !explicitFetch_)
            return;
    }
    const bool seen = emit response(text, explicitFetch_);
    // A page not confirmed as seen is not stored, so the next silent fetch announces it again.
    if (cacheReplies_ == 1 && seen)
        settings->setValue(key("Cache"), text);
}

void HttpRequest::supress(uint days)
{
    const QDateTime until = Clock::current().now().addDays(days);
    SettingsHandle()->setValue(key("SupressUntil"), static_cast<uint>(until.toSecsSinceEpoch()));
    appLog() << group_ << " supressed until " << until.toString();
}

bool HttpRequest::isSuppressed() const
{
    const QDateTime now = Clock::current().now();
    // With nothing stored the default is the current second, which is never later than now, so the
    // fetch is not suppressed.
    const QVariant stored = SettingsHandle()->value(key("SupressUntil"), now.toSecsSinceEpoch());
    const QDateTime threshold = QDateTime::fromSecsSinceEpoch(stored.toLongLong());
    appLog() << group_ << " Current : " << now.toString() << " Threshold: " << threshold.toString();
    return now < threshold;
}

#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QNetworkReply>

/// One page the application fetches with GET: the update page or the news page. All requests
/// share one QNetworkAccessManager (made by the first, deleted with the last) and one count of
/// open replies; a request started while two or more replies are open waits in steps of
/// 500 ms. Only https addresses are sent (plain http to the loopback host only); replies are
/// capped at 256 KiB, time out after 15 s and are never redirected. TESSARO_OFFLINE=1 sends
/// nothing. GUI thread only.
class HttpRequest : public QObject {
    Q_OBJECT
public:
    /// Largest reply kept; a larger one is aborted and ignored.
    static constexpr qint64 kMaxReplyBytes = 256 * 1024;

    /// `group` is the stem of the settings keys ("Update", "News"); with `cacheReplies` 1 a
    /// reply is trimmed to its html element, compared with the cached copy and stored.
    HttpRequest(const QString& url, const QString& group, int cacheReplies,
                QObject* parent = nullptr);
    ~HttpRequest() override;

    /// Whether group + "SupressUntil" lies after now.
    bool isSuppressed() const;
    /// Whether the request is sent now or waiting for its turn.
    bool isBusy() const { return reply_ || deferred_; }
    QString url() const { return url_; }

    /// Transfer timeout of later requests (15 s by default).
    void setTransferTimeout(int milliseconds) { transferTimeoutMs_ = milliseconds; }
    /// Replies open over all requests.
    static int openReplies();

signals:
    /// A good reply's text and whether the user asked for it; the answer (false when nothing
    /// is connected) says whether a caching request stores the text as seen.
    bool response(const QString& text, bool explicitFetch);
    /// The status of every reply that carried one, failures included.
    void httpStatusCode(int status);

public slots:
    /// Fetches the page; `explicitFetch` (the user asked) ignores the suppression.
    void get(bool explicitFetch);
    void get() { get(false); }
    /// No silent fetch for `days` days from now.
    void supress(uint days);

private slots:
    void deferGet();

private:
    bool sendingAllowed();
    void send();
    void dropReply();
    void replyFinished(QNetworkReply* reply);
    void handleReply(QNetworkReply* reply);
    void handleText(QString text);
    QString key(const char* name) const { return group_ + QLatin1String(name); }

    QString url_;
    QString group_;
    int cacheReplies_ = 0;
    int requestId_ = -1;
    bool explicitFetch_ = false;
    bool deferred_ = false;
    bool tooLarge_ = false;
    bool refusalLogged_ = false;
    int transferTimeoutMs_ = 15000;
    QPointer<QNetworkReply> reply_;
};

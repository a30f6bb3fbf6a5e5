/*
 * Runs the update and news checks and turns their replies into message boxes and browser pages.
 * The constructor makes the requests and connects their replies before anything is fetched; the
 * start-up check or a menu action then begins the work. Each reply slot returns whether the page
 * counts as seen, and a declined offer is put off on the request itself. The news request may be
 * null, and its status replies drive the availability signal.
 */
#include "shell/WebChecks.h"

#include "shell/HttpRequest.h"
#include "support/ProductName.h"
#include "support/Prompter.h"
#include "support/UrlOpener.h"
#include "shell/WebAddresses.h"

#include <QCoreApplication>
#include <QUrl>
#include <QWidget>

namespace {

// Looks the text up in the "TsApp" context, not under this class's name, so translations have to
// be filed there.
QString tsAppTr(const char* text)
{
    return QCoreApplication::translate("TsApp", text);
}

// An information box with the checks' flags and two buttons of its own: whether the first
// (accept role) was pressed.
bool askAccept(QWidget* parent, const QString& title, const QString& text, const QString& accept,
               const QString& reject)
{
    Prompter::Message box;
    box.icon = QMessageBox::Information;
    box.parent = parent;
    box.title = title;
    box.text = text;
    box.buttons = QMessageBox::NoButton;
    box.windowFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;
    // The order matters: the result below is the index in this list, and only index 0, the
    // accepting button, counts as yes.
    box.customButtons = {{accept, QMessageBox::AcceptRole}, {reject, QMessageBox::RejectRole}};
    return Prompter::current().message(box).customButton == 0;
}

} // namespace

WebChecks::WebChecks(QObject* parent) : QObject(parent)
{
    // The address is fixed here for the life of the object; later changes to the settings do not
    // reach this request.
    update_ = std::make_unique<HttpRequest>(web::updateCheckUrl(), QStringLiteral("Update"), 0);
    connect(update_.get(), &HttpRequest::response, this, &WebChecks::updateCheckerCallbackSlot);
    const QString newsUrl = web::newsPageUrl();
    // A configured page counts as available until a status reply says otherwise.
    newsAvailable_ = !newsUrl.isEmpty();
    if (newsUrl.isEmpty())
        return;
    news_ = std::make_unique<HttpRequest>(newsUrl, QStringLiteral("News"), 1);
    connect(news_.get(), &HttpRequest::response, this, &WebChecks::newsCheckerCallbackSlot);
    connect(news_.get(), &HttpRequest::httpStatusCode, this,
            &WebChecks::newsCheckerHttpStatusCodeSlot);
}

WebChecks::~WebChecks() = default;

void WebChecks::runStartUpChecks()
{
    // Silent: each request keeps to its own "Remind Me Later" time.
    update_->get(false);
    if (news_)
        news_->get(false);
}

// Only opens the page in the browser; no request is sent, so no reply box follows.
void WebChecks::checkForUpdate()
{
    UrlOpener::current().open(QUrl(update_->url()));
}

void WebChecks::checkForNews()
{
    if (!news_)
        return;
    UrlOpener::current().open(QUrl(news_->url()));
    // Fetched as an explicit request, for which the reply slot asks nothing: the page has just
    // been opened, and the reply only marks it as seen.
    news_->get(true);
}

// The update request keeps no cache: the answer is always true and has no effect.
bool WebChecks::updateCheckerCallbackSlot(const QString& text, bool)
{
    // The marker may stand anywhere in the reply; without it the check ends with no box shown.
    if (!text.contains(QLatin1String("notuptodate")))
        return true;
    const bool download =
        askAccept(mainWindow_, tsAppTr("%1 - New version available").arg(productName()),
                  tsAppTr("Your copy of %1 is out of date.\nPlease download the latest version now.")
                      .arg(productName()),
                  tsAppTr("Download Now"), tsAppTr("Remind Me Later"));
    if (!download) {
        update_->supress(1);
        return true;
    }
    Prompter::Message exiting;
    exiting.icon = QMessageBox::Information;
    exiting.title = tsAppTr("%1 - Exiting").arg(productName());
    exiting.text = tsAppTr("The download page will be loaded into your web browser, and %1 will exit "
                      "automatically ready for you to install the latest version.")
                       .arg(productName());
    exiting.windowFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;
    Prompter::current().message(exiting);
    // Opened before the window is closed, since closing it may end the application.
    UrlOpener::current().open(QUrl(web::downloadPageUrl()));
    // The pointer is a QPointer and is tested again here, because the window can be destroyed
    // while the boxes above run their event loops.
    if (mainWindow_)
        mainWindow_->close();
    return true;
}

// The answer says whether the page counts as seen (and so is cached).
bool WebChecks::newsCheckerCallbackSlot(const QString&, bool explicitFetch)
{
    if (explicitFetch)
        return true;
    if (askAccept(mainWindow_, tsAppTr("%1 - News Update").arg(productName()),
                  tsAppTr("Would you like to read the latest %1 news now?").arg(productName()), tsAppTr("Yes"),
                  tsAppTr("Remind Me Later"))) {
        UrlOpener::current().open(QUrl(news_->url()));
        return true;
    }
    // Put off and reported as not seen, so the same news can be offered again later.
    news_->supress(1);
    return false;
}

// Redirects and "not modified" still count as available: 304 gives true, 404 gives false. The
// signal goes out for each status, changed or not.
void WebChecks::newsCheckerHttpStatusCodeSlot(int status)
{
    newsAvailable_ = status < 400;
    emit newsAvailability(newsAvailable_);
}

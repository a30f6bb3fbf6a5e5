#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class HttpRequest;
class QWidget;

/// The update and news checks of the application object: the two requests, the start-up
/// check, the menu's two actions and the reactions to the replies (boxes through the
/// Prompter, pages through the UrlOpener). The application object owns one, forwards its
/// slots here and connects `newsAvailability` on to the main window's news action.
class WebChecks : public QObject {
    Q_OBJECT
public:
    /// Makes the update request, and the news request when a news page is configured.
    explicit WebChecks(QObject* parent = nullptr);
    ~WebChecks() override;

    /// The window the boxes belong to and that "Download Now" closes.
    void setMainWindow(QWidget* window) { mainWindow_ = window; }
    HttpRequest* updateRequest() const { return update_.get(); }
    HttpRequest* newsRequest() const { return news_.get(); }
    /// Whether the news action is on: a news page exists and its last status was below 400.
    bool newsAvailable() const { return newsAvailable_; }

signals:
    void newsAvailability(bool available);

public slots:
    /// The silent start-up checks: the update request, then the news request.
    void runStartUpChecks();
    void checkForUpdate();
    void checkForNews();
    bool updateCheckerCallbackSlot(const QString& text, bool explicitFetch);
    bool newsCheckerCallbackSlot(const QString& text, bool explicitFetch);
    void newsCheckerHttpStatusCodeSlot(int status);

private:
    std::unique_ptr<HttpRequest> update_;
    std::unique_ptr<HttpRequest> news_;
    QPointer<QWidget> mainWindow_;
    bool newsAvailable_ = false;
};

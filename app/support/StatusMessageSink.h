#pragma once

#include <QObject>
#include <QString>

/// Where the application's status-bar texts go before and apart from any status bar: parts
/// that show a message ("Select Keep Mask color", "Saving project x...") call the process-wide
/// sink, and the main window connects its status bar to the two signals. GUI thread only.
class StatusMessageSink : public QObject {
    Q_OBJECT
public:
    static StatusMessageSink& instance();

    /// Shows `text`; `timeoutMs` 0 keeps it until the next message or clear.
    void showMessage(const QString& text, int timeoutMs = 0);
    void clearMessage();
    /// The text last shown and not cleared since (time-outs are the status bar's business).
    const QString& currentMessage() const { return current_; }

signals:
    void messageShown(const QString& text, int timeoutMs);
    void messageCleared();

private:
    QString current_;
};

#pragma once
// Collects the debug lines the code under test writes while it is alive.

#include <QString>
#include <QStringList>
#include <QtGlobal>

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Every debug line so far, in order.
    QStringList lines() const;
    /// The lines that contain text.
    QStringList linesWith(const QString& text) const;

private:
    QtMessageHandler previous_;
};

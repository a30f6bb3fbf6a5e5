#pragma once
// The run's log as the program writes it: a real logger over the test's private log folder,
// with the program's message routing (warnings and worse into the file, debug and info
// nowhere), read back from its file.

#include <QString>
#include <QStringList>

#include <memory>

class Logger;

class LogCapture {
public:
    /// Opens a new log in `logDirectory()` and becomes the process-wide logger; none may be
    /// installed already.
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// The texts of the log file's lines so far, in order, without their time stamps and
    /// without the first line (the log's own path).
    QStringList lines() const;
    /// The lines that contain text.
    QStringList linesWith(const QString& text) const;

private:
    std::unique_ptr<Logger> logger_;
};

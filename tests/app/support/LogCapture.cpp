#include "LogCapture.h"

#include <mutex>

namespace {

std::mutex logMutex;
QStringList capturedLines;

void captureMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        return;
    std::lock_guard lock(logMutex);
    capturedLines.append(message);
}

} // namespace

LogCapture::LogCapture()
{
    {
        std::lock_guard lock(logMutex);
        capturedLines.clear();
    }
    previous_ = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous_);
}

QStringList LogCapture::lines() const
{
    std::lock_guard lock(logMutex);
    return capturedLines;
}

QStringList LogCapture::linesWith(const QString& text) const
{
    return lines().filter(text);
}

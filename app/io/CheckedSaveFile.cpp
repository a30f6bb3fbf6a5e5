/*
 * Writes a file through QSaveFile while keeping the first failure in reason_, which steers
 * everything after it. Once it is set, writeData refuses more bytes and syncChecked discards the
 * temporary file, so commitChecked reaches the rename only after clean writes and a sync.
 */
#include "io/CheckedSaveFile.h"

#include "io/CheckedWrites.h"
#include "support/Logger.h"

CheckedSaveFile::CheckedSaveFile(const QString& path) : QSaveFile(path) {}

CheckedSaveFile::~CheckedSaveFile() = default;

bool CheckedSaveFile::openForWriting()
{
    // Unbuffered: every byte goes out in writeData, where its failure is seen.
    if (QSaveFile::open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return true;
    return fail(errorString());
}

bool CheckedSaveFile::fail(const QString& why)
{
    // Later errors are often consequences of the first, so they do not replace it.
    if (reason_.isEmpty())
        reason_ = why;
    return false;
}

qint64 CheckedSaveFile::writeData(const char* data, qint64 bytes)
{
    if (!reason_.isEmpty())
        return -1;
    return checkedwrites::writeAll(handle(), data, bytes, reason_) ? bytes : -1;
}

// A failure removes the temporary file at once.
bool CheckedSaveFile::syncChecked()
{
    if (!isOpen())
        return fail(QStringLiteral("file not open"));
    // After a failed write there is nothing worth syncing, and the discard below follows directly.
    if (reason_.isEmpty())
        checkedwrites::sync(handle(), reason_);
    if (reason_.isEmpty())
        return true;
    cancelWriting();
    QSaveFile::commit(); // discards after cancelWriting
    return false;
}

bool CheckedSaveFile::commitChecked()
{
    if (!syncChecked())
        return false;
    return QSaveFile::commit() || fail(errorString());
}

void logSaveFailure(const QString& what, const QString& path, const QString& reason)
{
    appLog() << "Could not save " << what << " to " << logEscaped(path) << ": " << reason;
}

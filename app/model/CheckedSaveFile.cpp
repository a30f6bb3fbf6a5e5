#include "model/CheckedSaveFile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

long long failWritesAfter = -1;

} // namespace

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
    if (reason_.isEmpty())
        reason_ = why;
    return false;
}

bool CheckedSaveFile::failWithErrno(int code)
{
    return fail(QString::fromLocal8Bit(std::strerror(code)));
}

qint64 CheckedSaveFile::writeData(const char* data, qint64 bytes)
{
    if (!reason_.isEmpty())
        return -1;
    if (failWritesAfter >= 0) {
        if (bytes > failWritesAfter) {
            fail(QStringLiteral("injected write fault"));
            return -1;
        }
        failWritesAfter -= bytes;
    }
    qint64 done = 0;
    while (done < bytes) {
        const ssize_t written = ::write(handle(), data + done, static_cast<std::size_t>(bytes - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A regular file answers 0 only when it can take nothing more.
            failWithErrno(written < 0 ? errno : ENOSPC);
            return -1;
        }
        done += written;
    }
    return done;
}

// Some file systems report a full disk only when the data is synced. A failure removes the
// temporary file at once.
bool CheckedSaveFile::syncChecked()
{
    if (!isOpen())
        return fail(QStringLiteral("file not open"));
    if (reason_.isEmpty() && ::fsync(handle()) != 0 && errno != EINVAL && errno != EROFS)
        failWithErrno(errno);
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

bool CheckedSaveFile::discardChecked()
{
    if (!syncChecked())
        return false;
    cancelWriting();
    QSaveFile::commit();
    return true;
}

void failFileWritesAfterForTesting(long long bytes)
{
    failWritesAfter = bytes;
}

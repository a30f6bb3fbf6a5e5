#include "io/CheckedWrites.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Set by tests on the window's thread, used on whichever thread writes.
std::atomic<long long> failWritesAfter{-1};
std::atomic<void (*)()> writeHook{nullptr};
std::atomic<void (*)(int)> syncHook{nullptr};

} // namespace

namespace checkedwrites {

bool fail(int code, QString& reason)
{
    if (reason.isEmpty())
        reason = QString::fromLocal8Bit(std::strerror(code));
    return false;
}

bool writeAll(int fd, const char* data, qint64 bytes, QString& reason)
{
    if (void (*hook)() = writeHook.load())
        hook();
    if (failWritesAfter >= 0) {
        if (bytes > failWritesAfter) {
            if (reason.isEmpty())
                reason = QStringLiteral("injected write fault");
            return false;
        }
        failWritesAfter -= bytes;
    }
    qint64 done = 0;
    while (done < bytes) {
        const ssize_t written = ::write(fd, data + done, static_cast<std::size_t>(bytes - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) // a regular file answers 0 only when it can take nothing more
            return fail(written < 0 ? errno : ENOSPC, reason);
        done += written;
    }
    return true;
}

// Some file systems report a full disk only when the data is synced.
bool sync(int fd, QString& reason)
{
    if (void (*hook)(int) = syncHook.load())
        hook(fd);
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        return fail(errno, reason);
    return true;
}

} // namespace checkedwrites

void failFileWritesAfterForTesting(long long bytes)
{
    failWritesAfter = bytes;
}

void setFileWriteHookForTesting(void (*hook)())
{
    writeHook = hook;
}

void setFileSyncHookForTesting(void (*hook)(int fd))
{
    syncHook = hook;
}

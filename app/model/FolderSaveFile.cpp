/*
 * Writes a file into a held folder by filling a hidden temporary file there and renaming it over
 * the wanted name, so old content stays in place until the new is complete. openForWriting comes
 * first, then writes through QFile, then commitChecked to replace the target, or discardChecked to
 * drop the data after finding out whether it could have been saved. A failure stays in reason_,
 * which makes later writes and the finish fail too. Destruction without a commit removes the
 * temporary file.
 */
#include "model/FolderSaveFile.h"

#include "model/CheckedWrites.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// A short hidden name of its own: a long output name still gets a temporary file.
QByteArray temporaryName()
{
    return ".tessaro3-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".part";
}

} // namespace

FolderSaveFile::FolderSaveFile(const HeldFolder& folder, const QString& name)
    : folder_(folder), name_(QFile::encodeName(name))
{
}

FolderSaveFile::~FolderSaveFile()
{
    cancelWriting();
}

bool FolderSaveFile::fail(int code)
{
    return checkedwrites::fail(code, reason_);
}

bool FolderSaveFile::openForWriting()
{
    const int folder = folder_.descriptor();
    if (folder < 0)
        return fail(folder_.error());
    if (name_.isEmpty() || name_.contains('/'))
        return fail(EINVAL);
    struct stat existing {};
    // A symbolic link is examined itself, not its target: it does not count as regular, and the
    // rename replaces the link.
    const bool exists = ::fstatat(folder, name_.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT)
        return fail(errno); // "File name too long" among others
    if (exists && S_ISDIR(existing.st_mode))
        return fail(EISDIR);
    const bool regular = exists && S_ISREG(existing.st_mode);
    // A rename needs write permission on the folder only, so without this check a read-only file
    // would be replaced.
    if (regular && ::faccessat(folder, name_.constData(), W_OK, AT_EACCESS) != 0)
        return fail(errno);
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QByteArray name = temporaryName();
        const int fd = ::openat(folder, name.constData(), kCreateFlags, 0666);
        // Only a name collision is worth another random name; other errors end the attempt.
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return fail(errno);
        temporary_ = name;
        // The rename brings in a new inode, so the old file's permission bits are copied to it,
        // past the umask.
        if (regular)
            ::fchmod(fd, existing.st_mode & 07777);
        if (QFile::open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
            return true;
        ::close(fd);
        removeTemporary();
        return fail(EIO);
    }
    return fail(EEXIST);
}

qint64 FolderSaveFile::writeData(const char* data, qint64 bytes)
{
    if (!reason_.isEmpty())
        return -1;
    return checkedwrites::writeAll(handle(), data, bytes, reason_) ? bytes : -1;
}

// Sync and close; a failure removes the temporary file at once.
bool FolderSaveFile::finishWriting()
{
    if (!isOpen()) {
        if (reason_.isEmpty())
            reason_ = QStringLiteral("file not open");
        removeTemporary();
        return false;
    }
    // After a failed write there is nothing worth syncing, but the descriptor is still closed.
    if (reason_.isEmpty())
        checkedwrites::sync(handle(), reason_);
    close();
    if (reason_.isEmpty())
        return true;
    removeTemporary();
    return false;
}

bool FolderSaveFile::commitChecked()
{
    if (!finishWriting())
        return false;
    const int folder = folder_.descriptor();
    if (::renameat(folder, temporary_.constData(), folder, name_.constData()) != 0) {
        // Saved first, because the unlink in removeTemporary may overwrite errno.
        const int code = errno;
        removeTemporary();
        return fail(code);
    }
    // The temporary name no longer exists; clearing it leaves the destructor nothing to unlink.
    temporary_.clear();
    return true;
}

bool FolderSaveFile::discardChecked()
{
    if (!finishWriting())
        return false;
    const bool named = tryName();
    removeTemporary();
    return named;
}

// The name may be refused where the temporary one was not (too long, characters the file
// system does not take): only making it tells.
bool FolderSaveFile::tryName()
{
    const int folder = folder_.descriptor();
    struct stat existing {};
    if (::fstatat(folder, name_.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return true; // the rename replaces it
    if (errno != ENOENT)
        return fail(errno);
    // O_EXCL succeeds only by creating the name, so the unlink below removes this empty probe.
    const int fd = ::openat(folder, name_.constData(), kCreateFlags, 0600);
    if (fd < 0)
        return fail(errno);
    ::close(fd);
    ::unlinkat(folder, name_.constData(), 0);
    return true;
}

void FolderSaveFile::cancelWriting()
{
    if (isOpen())
        close();
    removeTemporary();
}

void FolderSaveFile::removeTemporary()
{
    if (temporary_.isEmpty())
        return;
    ::unlinkat(folder_.descriptor(), temporary_.constData(), 0);
    temporary_.clear();
}

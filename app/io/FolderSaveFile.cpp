#include "io/FolderSaveFile.h"

#include "io/CheckedWrites.h"
#include "io/ImageReadProblem.h"
#include "support/StaleTemporaries.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray hiddenPrefix = QByteArrayLiteral(".tessaro3-");
const QByteArray hiddenSuffix = QByteArrayLiteral(".part");

// A short hidden name of its own, for the moment between the link and the rename over an
// old file: a long output name still gets one.
QByteArray hiddenName()
{
    return hiddenPrefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + hiddenSuffix;
}

// Why an unnamed file could not be made in the folder, in the words that fit: a removed folder
// answers EPERM there, and EISDIR means a kernel without O_TMPFILE.
int unnamedFileError(int folder, int code)
{
    struct stat status {};
    if (::fstatat(folder, "", &status, AT_EMPTY_PATH) == 0 && status.st_nlink == 0)
        return ENOENT;
    return code == EISDIR ? EOPNOTSUPP : code;
}

bool unnamedFilesRefused = false;

int openUnnamed(int folder)
{
    if (unnamedFilesRefused) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

void (*saveStepHook)() = nullptr;

void saveStepDone()
{
    if (saveStepHook)
        saveStepHook();
}

} // namespace

void setFolderSaveStepHookForTesting(void (*hook)())
{
    saveStepHook = hook;
}

void setUnnamedFilesRefusedForTesting(bool refused)
{
    unnamedFilesRefused = refused;
}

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
    // Looking the name up tells what making it would (a name too long fails here), so the
    // trial never has to make it.
    struct stat existing {};
    const bool exists = ::fstatat(folder, name_.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT)
        return fail(errno);
    if (exists && S_ISDIR(existing.st_mode))
        return fail(EISDIR);
    // A pipe, a device or a socket is no file to replace; a link swapped in for the name is
    // replaced, not followed.
    const FileKind kind = exists ? fileKindAt(folder, name_.constData()) : FileKind::Regular;
    if (kind != FileKind::Regular && kind != FileKind::Link) {
        ImageReadProblem problem;
        problem.kind = ImageReadProblem::NotRegularFile;
        problem.fileKind = kind;
        reason_ = describeProblem(problem);
        return false;
    }
    const bool regular = exists && S_ISREG(existing.st_mode);
    if (regular && ::faccessat(folder, name_.constData(), W_OK, AT_EACCESS) != 0)
        return fail(errno);
    lockFolder();
    int fd = openUnnamed(folder);
    if (fd < 0 && unnamedFileError(folder, errno) != EOPNOTSUPP)
        return fail(unnamedFileError(folder, errno));
    if (fd < 0)
        fd = openHidden();
    if (fd < 0)
        return fail(errno);
    if (regular)
        ::fchmod(fd, existing.st_mode & 07777);
    if (!QFile::open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(EIO);
    }
    saveStepDone();
    return true;
}

qint64 FolderSaveFile::writeData(const char* data, qint64 bytes)
{
    if (!reason_.isEmpty())
        return -1;
    const bool written = checkedwrites::writeAll(handle(), data, bytes, reason_);
    saveStepDone();
    return written ? bytes : -1;
}

// Syncs the still unnamed file; a failure drops it at once.
bool FolderSaveFile::finishWriting()
{
    if (!isOpen()) {
        if (reason_.isEmpty())
            reason_ = QStringLiteral("file not open");
        return false;
    }
    if (reason_.isEmpty())
        checkedwrites::sync(handle(), reason_);
    saveStepDone();
    if (reason_.isEmpty())
        return true;
    cancelWriting();
    return false;
}

bool FolderSaveFile::commitChecked()
{
    if (!finishWriting())
        return false;
    const bool placed = putInPlace();
    close();
    unlockFolder();
    return placed && syncFolder();
}

bool FolderSaveFile::discardChecked()
{
    if (!finishWriting())
        return false;
    cancelWriting(); // an unnamed file goes with its descriptor
    return true;
}

// A new name is linked at once, in one step; an old file is replaced by a rename, which
// needs a name to rename from.
bool FolderSaveFile::putInPlace()
{
    if (!hiddenName_.isEmpty())
        return renameHidden();
    struct stat existing {};
    const bool exists = ::fstatat(folder_.descriptor(), name_.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && linkAs(name_))
        return true;
    if (!exists && errno != EEXIST) // one that appeared meanwhile is replaced
        return fail(errno);
    return replaceOld();
}

// Only the hidden name's life, two system calls long, can leave a file behind.
bool FolderSaveFile::replaceOld()
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QByteArray hidden = hiddenName();
        if (!linkAs(hidden)) {
            if (errno == EEXIST)
                continue;
            return fail(errno);
        }
        hiddenName_ = hidden;
        return renameHidden();
    }
    return fail(EEXIST);
}

// Renames the hidden name over the output's; a failure removes the hidden name.
bool FolderSaveFile::renameHidden()
{
    const int folder = folder_.descriptor();
    if (::renameat(folder, hiddenName_.constData(), folder, name_.constData()) == 0) {
        hiddenName_.clear();
        saveStepDone();
        return true;
    }
    const int code = errno;
    removeHidden();
    return fail(code);
}

// Where the file system makes no unnamed files (vfat, some network file systems), the file
// is written under a hidden name of its own from the start: such a folder is still written,
// and only a crash during the write can leave that hidden name behind.
int FolderSaveFile::openHidden()
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QByteArray hidden = hiddenName();
        const int fd = ::openat(folder_.descriptor(), hidden.constData(),
            O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            hiddenName_ = hidden;
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

void FolderSaveFile::removeHidden()
{
    if (!hiddenName_.isEmpty())
        ::unlinkat(folder_.descriptor(), hiddenName_.constData(), 0);
    hiddenName_.clear();
}

// Links the unnamed file as `name` in the folder: through /proc, or by its descriptor where
// /proc is not mounted (that needs the capability to read any file).
bool FolderSaveFile::linkAs(const QByteArray& name)
{
    const int folder = folder_.descriptor();
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(handle());
    if (::linkat(AT_FDCWD, self.constData(), folder, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    const int code = errno;
    if (code == ENOENT && ::linkat(handle(), "", folder, name.constData(), AT_EMPTY_PATH) == 0)
        return true;
    errno = code;
    return false;
}

// The new name reaches the disk only with the folder: a crash after the rename could
// otherwise bring the old file back. A folder this process may write but not read cannot be
// opened to sync; like a file system that cannot sync, it counts as done.
bool FolderSaveFile::syncFolder()
{
    const int fd = ::openat(folder_.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        return true;
    if (fd < 0)
        return fail(errno);
    const bool synced = checkedwrites::sync(fd, reason_);
    ::close(fd);
    saveStepDone();
    return synced;
}

void FolderSaveFile::cancelWriting()
{
    if (isOpen())
        close();
    removeHidden();
    unlockFolder();
}

// A killed save can leave its hidden name (between the link and the rename over an old file,
// or all through the write where the file system makes no unnamed files). Such names are
// removed before this save makes its own, but only those of saves that have ended: every save
// holds the folder's shared lock while it may have a hidden name, and the removal needs the
// exclusive one, which a killed process no longer keeps from it; while another save goes on,
// the removal is left to a later save. A folder that cannot be read is neither listed nor locked.
// The lock goes when the save ends (commitChecked, cancelWriting, the destructor).
void FolderSaveFile::lockFolder()
{
    lock_ = ::openat(folder_.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock_ < 0)
        return;
    if (::flock(lock_, LOCK_EX | LOCK_NB) == 0)
        removeTemporaryNames(lock_, hiddenPrefix.constData(), hiddenSuffix.constData());
    ::flock(lock_, LOCK_SH);
}

void FolderSaveFile::unlockFolder()
{
    if (lock_ >= 0)
        ::close(lock_);
    lock_ = -1;
}

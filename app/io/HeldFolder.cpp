/*
 * Walks an absolute path from "/" one name at a time, holding only the latest descriptor, so that
 * a link at any step stops the walk. The last descriptor belongs to the returned object, which
 * closes it once: moves hand it on and leave the source empty. The held folder's present path is
 * read back from /proc.
 */
#include "io/HeldFolder.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

HeldFolder::HeldFolder(HeldFolder&& other) noexcept : fd_(other.fd_), error_(other.error_)
{
    // Without this both destructors would close the same number, which may by then belong to
    // another file.
    other.fd_ = -1;
    other.error_ = ENOENT;
}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        error_ = other.error_;
        other.fd_ = -1;
        other.error_ = ENOENT;
    }
    return *this;
}

HeldFolder::~HeldFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

HeldFolder HeldFolder::open(const QString& path)
{
    HeldFolder folder;
    const QByteArray bytes = QFile::encodeName(path);
    if (!bytes.startsWith('/')) {
        folder.error_ = EINVAL;
        return folder;
    }
    constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open("/", kFlags);
    for (const QByteArray& name : bytes.split('/')) {
        if (fd < 0)
            break;
        if (name.isEmpty() || name == ".")
            continue;
        // ".." would climb out of what the names lead to; a resolved path holds none.
        const int next = name == ".." ? (errno = EINVAL, -1) : ::openat(fd, name.constData(), kFlags);
        // close() may change errno, and the failure reported after the loop is read from it.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        fd = next;
    }
    if (fd < 0)
        folder.error_ = errno;
    else {
        folder.fd_ = fd;
        folder.error_ = 0;
    }
    return folder;
}

QString HeldFolder::currentPath() const
{
    struct stat status {};
    // A removed folder has no links left.
    if (fd_ < 0 || ::fstat(fd_, &status) != 0 || status.st_nlink == 0)
        return {};
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
    char target[4096];
    const ssize_t length = ::readlink(self.constData(), target, sizeof target);
    // A full buffer may hold a cut path, so it counts as unknown.
    if (length <= 0 || length == ssize_t(sizeof target) || target[0] != '/')
        return {};
    return QFile::decodeName(QByteArray(target, int(length)));
}

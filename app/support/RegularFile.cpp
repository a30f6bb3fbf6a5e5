/*
 * Finds out what kind of file a name stands for and opens it only when it is regular. Both open
 * functions share openRegular, which checks the name, opens it and checks the descriptor again;
 * they differ in the folder they start from and in whether links are followed. The stream variant
 * wraps the resulting descriptor.
 */
#include "support/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileKind kindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISFIFO(mode))
        return FileKind::Pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    // Reached only when the stat did not follow links; otherwise the target's kind is reported.
    if (S_ISLNK(mode))
        return FileKind::Link;
    return FileKind::Other;
}

FileKind kindAt(int folder, const char* name, int statFlags, int* error)
{
    struct stat status {};
    if (::fstatat(folder, name, &status, statFlags) != 0) {
        // Written on failure only; after a success the caller's variable keeps its old value.
        if (error)
            *error = errno;
        return FileKind::Unreadable;
    }
    return kindOfMode(status.st_mode);
}

// Both opens: by a path with links followed, or by a name in a folder without.
OpenedFile openRegular(int folder, const char* name, bool followLinks)
{
    OpenedFile opened;
    opened.kind = kindAt(folder, name, followLinks ? 0 : AT_SYMLINK_NOFOLLOW, &opened.error);
    if (opened.kind != FileKind::Regular)
        return opened;
    // Non-blocking: should the name have become a pipe since the check, the open still
    // returns at once, and the check of the descriptor refuses it.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    const int fd = ::openat(folder, name, flags);
    // With O_NOFOLLOW, a link swapped in since the check fails here with ELOOP, so it is reported
    // as Unreadable, not Link.
    if (fd < 0) {
        opened.kind = FileKind::Unreadable;
        opened.error = errno;
        return opened;
    }
    struct stat status {};
    opened.kind = ::fstat(fd, &status) == 0 ? kindOfMode(status.st_mode) : FileKind::Unreadable;
    if (opened.kind != FileKind::Regular) {
        // errno is saved before close() can change it. A pipe found here gives kind Pipe, error 0
        // and fd -1.
        opened.error = opened.kind == FileKind::Unreadable ? errno : 0;
        ::close(fd);
        return opened;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    opened.fd = fd;
    return opened;
}

} // namespace

FileKind fileKindOf(const char* path, int* error)
{
    return kindAt(AT_FDCWD, path, 0, error);
}

OpenedFile openRegularFile(const char* path)
{
    return openRegular(AT_FDCWD, path, true);
}

OpenedFile openRegularFileAt(int folder, const char* name)
{
    return openRegular(folder, name, false);
}

FileKind fileKindAt(int folder, const char* name, int* error)
{
    return kindAt(folder, name, AT_SYMLINK_NOFOLLOW, error);
}

std::FILE* openRegularFileStream(const char* path)
{
    const OpenedFile opened = openRegularFile(path);
    if (opened.fd < 0)
        return nullptr;
    std::FILE* stream = ::fdopen(opened.fd, "rb");
    // A successful fdopen hands the descriptor to the stream, and fclose closes both; after a
    // failure it is still ours to close.
    if (!stream)
        ::close(opened.fd);
    return stream;
}

/*
 * Lists a folder and tries to unlink the regular files whose names pass a pure text test, ignoring
 * failures.
 */
#include "support/StaleTemporaries.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool isTemporaryName(std::string_view name, std::string_view prefix, std::string_view suffix)
{
    // The length is tested first, so prefix and suffix cannot overlap: with "ab" and "bc", "abc"
    // is refused, being shorter than 5.
    if (name.size() < prefix.size() + suffix.size() + 1 || name.size() > prefix.size() + suffix.size() + 13
        || name.substr(0, prefix.size()) != prefix || name.substr(name.size() - suffix.size()) != suffix)
        return false;
    const std::string_view number = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return std::all_of(number.begin(), number.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

void removeTemporaryNames(int folder, std::string_view prefix, std::string_view suffix)
{
    // A descriptor of its own, since an O_PATH one cannot be listed and closedir() closes the one
    // it reads.
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!entries) {
        // A failed fdopendir() leaves fd open and still ours.
        if (fd >= 0)
            ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        struct stat status {};
        if (isTemporaryName(entry->d_name, prefix, suffix)
            && ::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(entries);
}

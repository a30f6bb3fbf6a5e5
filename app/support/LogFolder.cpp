/*
 * Works out the log folder, creates it, and offers file operations limited to what the effective
 * user owns. establishLogDirectory takes the path from logDirectory, makes the folders, lets
 * refusal judge the result and narrows the mode last. The checks use lstat, so a symbolic link is
 * judged as a link and not by its target.
 */
#include "support/LogFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr auto kFolderName = "Tessaro3";

// canonicalFilePath is empty for a path that does not exist, such as a state folder not yet made;
// the cleaned path stands in then.
QString canonicalOrClean(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

bool lstatPath(const QString& path, struct stat& info)
{
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool ownedByUs(const struct stat& info)
{
    return info.st_uid == ::geteuid();
}

// Creates each missing folder of the absolute `path` with mode 0700 (the umask can only
// narrow it), so the parents of a fresh state folder are private too.
bool makeFolders(const QString& path)
{
    const QStringList parts = path.split('/', Qt::SkipEmptyParts);
    QString prefix;
    for (const QString& part : parts) {
        prefix += '/' + part;
        const QByteArray name = QFile::encodeName(prefix);
        // EEXIST is accepted whatever the entry is. A plain file in the middle makes the next
        // mkdir fail; one at the end gets through here and is turned down by refusal.
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info {};
    return lstatPath(path, info);
}

QString refusal(const QString& folder, const struct stat& info)
{
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("Refused log folder %1: it is a symbolic link").arg(folder);
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("Refused log folder %1: it is not a folder").arg(folder);
    if (!ownedByUs(info))
        return QStringLiteral("Refused log folder %1: it belongs to another user").arg(folder);
    return {};
}

} // namespace

QString logDirectory()
{
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // The folder name is added after links are resolved, so a link under that very name stays
    // visible to refusal.
    if (!state.isEmpty() && QDir::isAbsolutePath(state))
        return canonicalOrClean(state) + '/' + kFolderName;
    return canonicalOrClean(QDir::tempPath()) + '/' + kFolderName + '-'
        + QString::number(::geteuid());
}

QString establishLogDirectory(QString& error)
{
    const QString folder = logDirectory();
    if (!makeFolders(folder)) {
        error = QStringLiteral("Failed to mkdir %1").arg(folder);
        return {};
    }
    struct stat info {};
    lstatPath(folder, info);
    error = refusal(folder, info);
    if (!error.isEmpty())
        return {};
    // Tests the group and other bits: 0755 leaves 055 and is narrowed, 0700 leaves 0 and is left
    // alone.
    if ((info.st_mode & 077) != 0)
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

bool isOwnDirectory(const QString& path)
{
    struct stat info {};
    return lstatPath(path, info) && S_ISDIR(info.st_mode) && ownedByUs(info);
}

bool isOwnRegularFile(const QString& path)
{
    struct stat info {};
    return lstatPath(path, info) && S_ISREG(info.st_mode) && ownedByUs(info);
}

bool removeOwnFile(const QString& path)
{
    return isOwnRegularFile(path) && ::unlink(QFile::encodeName(path).constData()) == 0;
}

bool moveOwnFile(const QString& from, const QString& to)
{
    if (!isOwnRegularFile(from))
        return false;
    // The kernel checks the target and renames in one step, so a file appearing at the target
    // meanwhile is not overwritten. Both paths must lie on the same file system.
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                       QFile::encodeName(to).constData(), RENAME_NOREPLACE)
        == 0;
}

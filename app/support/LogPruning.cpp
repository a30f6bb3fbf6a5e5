/*
 * Lists the logs with their own times, sorts them and only then deletes, so removals cannot
 * disturb the listing. Ascending order lets the first recent entry end the walk.
 */
#include "support/LogPruning.h"

#include "support/LogFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr qint64 kKeepDays = 7;

struct LogEntry {
    qint64 modified;   // seconds since the epoch, of the entry itself (links not followed)
    QString path;
};

std::vector<LogEntry> logsOldestFirst(const QString& folder)
{
    const QStringList names = QDir(folder).entryList(
        {QStringLiteral("20*.txt")}, QDir::Files | QDir::System | QDir::Hidden);
    std::vector<LogEntry> entries;
    for (const QString& name : names) {
        const QString path = folder + '/' + name;
        struct stat info {};
        // An entry that has vanished since the listing is left out.
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
            entries.push_back({qint64(info.st_mtim.tv_sec), path});
    }
    std::sort(entries.begin(), entries.end(), [](const LogEntry& a, const LogEntry& b) {
        return a.modified != b.modified ? a.modified < b.modified : a.path < b.path;
    });
    return entries;
}

} // namespace

void pruneOldLogs(const QString& folder, const QDate& today)
{
    for (const LogEntry& entry : logsOldestFirst(folder)) {
        const QDate modified = QDateTime::fromSecsSinceEpoch(entry.modified).date();
        // For a today of 10 March, a log of 3 March gives 7 and goes; one of 4 March gives 6 and
        // stops the walk. A future date gives a negative number and stops it too.
        if (modified.daysTo(today) < kKeepDays)
            return;
        removeOwnFile(entry.path);
    }
}

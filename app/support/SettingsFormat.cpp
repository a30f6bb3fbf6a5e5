#include "support/SettingsFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settingsformat {
namespace {

// Files whose last read failed here. Writing one would put only this run's keys in place of
// every stored one, so it is refused until a read succeeds.
QMutex unreadMutex;
QSet<QString> unreadFiles;

void noteRead(const QString& path, bool ok)
{
    const QMutexLocker lock(&unreadMutex);
    if (ok)
        unreadFiles.remove(path);
    else
        unreadFiles.insert(path);
}

bool wasUnread(const QString& path)
{
    const QMutexLocker lock(&unreadMutex);
    return unreadFiles.contains(path);
}

// The toolkit keeps every file it has read by name and reads it again only when its size or
// modification time changed. The in-memory files parsed here come back under the same
// descriptor names, so each one gets a time of its own.
std::atomic<long long> parses{0};

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done,
                                        static_cast<std::size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// What the INI text gives back for a value: the value itself for the kinds it marks with
// their type (byte arrays, sizes, points, rectangles, serialised variants), its text for
// numbers, booleans and strings, the texts of a list.
bool sameValue(const QVariant& wanted, const QVariant& got)
{
    if (got == wanted)
        return true;
    const int type = wanted.typeId();
    if (type == QMetaType::QStringList || type == QMetaType::QVariantList)
        return got.toStringList() == wanted.toStringList();
    return got.typeId() == QMetaType::QString
        && QMetaType::canConvert(wanted.metaType(), QMetaType::fromType<QString>())
        && got.toString() == wanted.toString();
}

bool sameKeys(const QSettings::SettingsMap& wanted, const QSettings::SettingsMap& got)
{
    if (wanted.size() != got.size())
        return false;
    for (auto i = wanted.cbegin(), j = got.cbegin(); i != wanted.cend(); ++i, ++j) {
        if (i.key() != j.key() || !sameValue(i.value(), j.value()))
            return false;
    }
    return true;
}

bool readSettings(QIODevice& device, QSettings::SettingsMap& keys)
{
    const bool ok = parseIni(device.readAll(), keys);
    if (const auto* file = qobject_cast<QFileDevice*>(&device))
        noteRead(file->fileName(), ok);
    return ok;
}

// The device is the toolkit's save file: it replaces the stored file only when this answers
// true.
bool writeSettings(QIODevice& device, const QSettings::SettingsMap& keys)
{
    auto* file = qobject_cast<QFileDevice*>(&device);
    QByteArray bytes;
    if (!file || wasUnread(file->fileName()) || !renderIni(keys, bytes))
        return false;
    // The toolkit's commit does not look at the flush of the buffered bytes, nor at the sync
    // (where some file systems first say that the disk is full): both are checked here.
    if (file->write(bytes) != bytes.size() || !file->flush())
        return false;
    return ::fsync(file->handle()) == 0 || errno == EINVAL || errno == EROFS;
}

} // namespace

QSettings::Format checkedIni()
{
    // Case-sensitive keys, as the toolkit's INI format has them on Linux.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), readSettings, writeSettings);
    return format;
}

void makeDefault()
{
    QSettings::setDefaultFormat(checkedIni());
}

bool renderIni(const QSettings::SettingsMap& keys, QByteArray& bytes)
{
    bytes.clear();
    if (keys.isEmpty())
        return true; // the toolkit writes an empty file for no keys
    const QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/tessaro-settings-XXXXXX"));
    if (!scratch.isValid())
        return false;
    const QString name = scratch.filePath(QStringLiteral("settings.ini"));
    // The toolkit's writer sorts groups and keys: a fresh file gives the same bytes as the
    // stored one rewritten.
    {
        QSettings ini(name, QSettings::IniFormat);
        for (auto i = keys.cbegin(); i != keys.cend(); ++i)
            ini.setValue(i.key(), i.value());
        ini.sync();
        if (ini.status() != QSettings::NoError)
            return false;
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    // The scratch file went through the same buffered save file: a cut one is caught here.
    QSettings::SettingsMap back;
    return parseIni(bytes, back) && sameKeys(keys, back);
}

bool parseIni(const QByteArray& bytes, QSettings::SettingsMap& keys)
{
    keys.clear();
    if (bytes.isEmpty())
        return true;
    // In memory: reading needs no disk space, and the toolkit's reader is reached by a name
    // of its own (the stored file's own name would share the toolkit's entry of the file
    // being read, which it holds locked meanwhile).
    const int fd = ::memfd_create("tessaro-settings", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<std::time_t>(++parses), 0}};
    const QString name = QStringLiteral("/proc/self/fd/%1").arg(fd);
    const bool ok = writeAll(fd, bytes) && ::futimens(fd, times) == 0
        && QFileInfo(name).size() == bytes.size();
    if (ok) {
        const QSettings ini(name, QSettings::IniFormat);
        const QStringList all = ini.allKeys();
        for (const QString& key : all)
            keys.insert(key, ini.value(key));
    }
    ::close(fd);
    return ok;
}

} // namespace settingsformat

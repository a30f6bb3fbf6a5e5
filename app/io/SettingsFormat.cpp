#include "io/SettingsFormat.h"

#include "io/IniText.h"
#include "support/RegularFile.h"
#include "support/SettingsStore.h"

#include <QFile>
#include <QFileDevice>
#include <QStandardPaths>

#include <cerrno>
#include <unistd.h>

namespace settingsformat {
namespace {

bool readSettings(QIODevice& device, QSettings::SettingsMap& keys)
{
    keys = initext::parse(device.readAll());
    return true;
}

// The device is the toolkit's save file: it replaces the stored file only when this answers
// true.
bool writeSettings(QIODevice& device, const QSettings::SettingsMap& keys)
{
    auto* file = qobject_cast<QFileDevice*>(&device);
    if (!file)
        return false;
    const QByteArray bytes = initext::render(keys);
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
    SettingsStore::useTextFormat(initext::parse, initext::render);
}

void useUserFolder(const QString& organisation, const QString& application)
{
    // Where the toolkit puts the user scope of every format on Linux.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const QString& file : {folder + '/' + organisation + '/' + application + ".conf",
                                folder + '/' + organisation + ".conf"}) {
        // A folder is left to the toolkit, which cannot open it either way.
        const FileKind kind = fileKindOf(QFile::encodeName(file).constData());
        if (kind == FileKind::Regular || kind == FileKind::Folder || kind == FileKind::Unreadable)
            continue;
        // A path inside a file that is no folder: nothing there exists or can be made.
        QSettings::setPath(checkedIni(), QSettings::UserScope, file);
        return;
    }
    QSettings::setPath(checkedIni(), QSettings::UserScope, folder);
}

} // namespace settingsformat

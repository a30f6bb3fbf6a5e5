#include "support/SettingsStore.h"

#include "support/Logger.h"
#include "support/RegularFile.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

SettingsStore* liveStore = nullptr;       // GUI thread only
SettingsStore* unsavedStore = nullptr;    // kept reachable, never destroyed (see close)

// "<folder>/<organisation>/<application>.conf" → "<folder>/<organisation>.conf", the
// organisation's file the toolkit reads beside the application's.
QString organisationFileOf(const QString& applicationFile)
{
    const QFileInfo info(applicationFile);
    return info.path() + '.' + info.suffix();
}

} // namespace

SettingsStore::SettingsStore()
{
    files_ << fileName() << organisationFileOf(fileName());
    const QSettings system(format(), QSettings::SystemScope, organizationName(), applicationName());
    files_ << system.fileName() << organisationFileOf(system.fileName());
    liveStore = this;
}

SettingsStore::~SettingsStore()
{
    if (liveStore == this)
        liveStore = nullptr;
    save();
}

SettingsStore* SettingsStore::live()
{
    return liveStore;
}

bool SettingsStore::save()
{
    if (!filesAreSafe())
        return false;
    // The toolkit's own update: it syncs and clears the mark of pending changes, so neither
    // a later event nor the destructor syncs again for them.
    QEvent update(QEvent::UpdateRequest);
    QSettings::event(&update);
    return true;
}

void SettingsStore::close(std::unique_ptr<SettingsStore> store)
{
    if (!store || store->save())
        return;
    if (liveStore == store.get())
        liveStore = nullptr;
    unsavedStore = store.release();
}

bool SettingsStore::event(QEvent* event)
{
    if (event->type() != QEvent::UpdateRequest)
        return QSettings::event(event);
    if (!held_)
        save();
    return true;
}

bool SettingsStore::filesAreSafe()
{
    for (const QString& file : std::as_const(files_)) {
        const FileKind kind = fileKindOf(QFile::encodeName(file).constData());
        // A folder or a missing name is the toolkit's to handle: it opens neither.
        if (kind == FileKind::Regular || kind == FileKind::Folder || kind == FileKind::Unreadable)
            continue;
        if (!std::exchange(refusalLogged_, true))
            appLog() << "Settings file " << file
                     << " is no longer a regular file: it is left alone and the settings are"
                        " not saved while it is not";
        return false;
    }
    return true;
}

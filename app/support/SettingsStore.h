#pragma once
// The run's one settings object. Every part of the program reads and writes the settings
// through it while the application lives (SettingsHandle), so the file is written when the
// store saves, once for many changes, and not once per object that changed a key; a close
// writes the file once. Before each write the kind of every file of the store is looked at
// (stat, never an open): when one has become a pipe, a device or a link to one since the
// start, the toolkit's sync would wait on the pipe or write its save file beside the device
// and rename it over the node, so nothing is written or read while it stays so. GUI thread
// only.

#include <QSettings>
#include <QStringList>

#include <memory>

class SettingsStore : public QSettings {
public:
    /// The default format's store of the application's organisation and name; published
    /// through live() until it goes.
    SettingsStore();
    /// Saves first; see close() for a store whose changes could not be saved.
    ~SettingsStore() override;

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    /// The store of the running application, or null.
    static SettingsStore* live();

    /// Writes the changes (the toolkit's sync) when every file of the store is a regular file
    /// or absent. Answers false, writing and reading nothing, when one is a file of another
    /// kind (logged once per store); its changes stay and a later save writes them.
    bool save();

    /// From now on only save() and close() write: the toolkit's deferred updates are dropped
    /// (a closing window's parts write their keys one after another).
    void holdSavesUntilClose() { held_ = true; }

    /// Ends the store. When its changes could not be saved it is kept, undestroyed, while the
    /// process runs: the toolkit syncs a store with unsaved changes as it goes, which is what
    /// must not reach the file now at the settings path.
    static void close(std::unique_ptr<SettingsStore> store);

protected:
    /// The toolkit's own deferred sync (posted on the first change) goes through save(),
    /// unless saves are held.
    bool event(QEvent* event) override;

private:
    bool filesAreSafe();

    QStringList files_;
    bool refusalLogged_ = false;
    bool held_ = false;
};

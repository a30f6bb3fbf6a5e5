#pragma once
// The run's one settings object. Every part of the program reads and writes the settings
// through it while the application lives (SettingsHandle), so the file is written when the
// store saves, once for many changes, and not once per object that changed a key; a close
// writes the file once, and not at all when no key changed.
//
// The toolkit never opens the user's settings files: the store is a QSettings over a name
// where nothing can be, so its keys live in memory, and it reads and writes the user's file
// itself, by name in the folder it held at the start, never following a link there and never
// waiting (a pipe swapped in for the file is refused, not waited on), the kind checked on the
// opened descriptor. A save merges its changed keys into what the file holds then (another
// process's keys stay), writes a synced file of its own in that folder and renames it over the
// old one: a failed save keeps the old file and logs the system's reason. The installation's
// files (system scope, writable by the administrator only) are read through the toolkit.
// GUI thread only.

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QSettings>
#include <QString>

#include <memory>

#include <sys/stat.h>

class SettingsStore : public QSettings {
public:
    using ParseText = QSettings::SettingsMap (*)(QByteArrayView);
    using RenderText = QByteArray (*)(const QSettings::SettingsMap&);
    /// The settings file's text (io's), given before the first store.
    static void useTextFormat(ParseText parse, RenderText render);

    /// The store of the application's organisation and name: reads the user's file and the
    /// organisation's beside it, then the installation's; published through live() until it
    /// goes.
    SettingsStore();
    /// Writes nothing: close() saves.
    ~SettingsStore() override;

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    /// The store of the running application, or null.
    static SettingsStore* live();

    /// Writes the changed keys into the user's file. True when they are written or nothing
    /// changed; false, the file left as it was and the reason logged (once), when the file
    /// is not a regular file (its changes stay and a later save writes them) or the write
    /// failed.
    bool save();

    /// From now on only save() and close() write: the toolkit's deferred updates are dropped
    /// (a closing window's parts write their keys one after another).
    void holdSavesUntilClose() { held_ = true; }

    /// Saves once and ends the store.
    static void close(std::unique_ptr<SettingsStore> store);

    /// What the user's own file holds for key (no other file's value), as last read or saved.
    QVariant ownValue(const QString& key) const { return own_.value(key); }
    /// A key set to the value an installation's file gives it is not written to the user's
    /// file by setValue (nothing changed); this writes it there.
    void setOwnValue(const QString& key, const QVariant& value);

protected:
    /// The toolkit's own deferred update (posted on the first change) goes through save(),
    /// unless saves are held.
    bool event(QEvent* event) override;

private:
    void readAtStart();
    bool holdFolder();
    QSettings::SettingsMap keysInMemory() const;
    void showKeys(const QSettings::SettingsMap& keys, const QSettings::SettingsMap& before);
    QString noLongerRegular() const;
    void logOnce(const QString& line);

    QString file_;              // the user's file as the user names it, for the log
    QByteArray folderPath_;     // the folder the file is in (a link's target folder)
    QByteArray name_;           // the file's name in it
    int folder_ = -1;           // held from the start, or from the save that made it
    struct stat known_ {};      // the file as last read or written (no read while unchanged)
    QSettings::SettingsMap own_;      // the user's file's keys
    QSettings::SettingsMap fallback_; // the organisation's and the installation's
    QSettings::SettingsMap shown_;    // what the store held after the last read or save
    QSet<QString> ownKeys_;           // setOwnValue's keys since the last save
    bool refused_ = false;      // the start found no file it can keep: nothing is saved
    bool held_ = false;
    QString lastLogged_;
};

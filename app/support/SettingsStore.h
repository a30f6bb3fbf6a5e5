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
// opened descriptor, and not at all when it is larger than kLargestFile. A save holds the
// folder's exclusive lock while it merges its changed keys into what the file holds then (the
// keys of another process, saved a moment before, stay), writes a synced file of its own in
// that folder and renames it over the old one; under the lock it first removes the
// temporaries that killed saves left. A failed save keeps the old file and logs the system's
// reason. The installation's files (system scope, writable by the administrator only) are read
// the same way (installationKeys, installationValue). GUI thread only.

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QSettings>
#include <QString>

#include <memory>

#include <sys/stat.h>

class SettingsStore : public QSettings {
public:
    /// No settings file of this program comes near it: its largest value, the news page's
    /// cache, is cut at 256 KiB, and the rest are numbers, texts, short recent lists and the
    /// window layout's states; the benchmarks' files of many long keys (10.6 MB) still fit.
    /// A larger file is not read (its start keeps the defaults and saves nothing over it), so
    /// no settings file makes a start run out of memory.
    static constexpr qint64 kLargestFile = 16 * 1024 * 1024;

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

    /// The installation's keys: of each folder XDG_CONFIG_DIRS names (else /etc/xdg) the
    /// application's file "<organisation>/<application>.conf", then of each the organisation's
    /// "<organisation>.conf", a key of an earlier file over a later one's. A file that is not
    /// a regular file, cannot be read or is larger than kLargestFile gives nothing (logged).
    static QSettings::SettingsMap installationKeys();
    /// The value the installation's own file gives key (the application's file of the first
    /// folder, as a system-scope store without fallbacks reads it), else fallback.
    static QVariant installationValue(const QString& key, const QVariant& fallback = {});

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
    bool mergeIntoFile(const QSettings::SettingsMap& now);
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

/// Runs hook in every save once its temporary file is written and closed, before it is put
/// in the file's place (null: none).
void setSettingsSaveStepHookForTesting(void (*hook)());

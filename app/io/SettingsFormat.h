#pragma once
// The settings file of every settings object of the program: the toolkit's own INI text, in
// the file the toolkit's native format uses on Linux ("<organisation>/<application>.conf"),
// written so that a failed write never replaces the stored file. The toolkit's INI writing
// renames its save file over the old one even when the buffered bytes fail at the closing
// flush: a settings file small enough to fit the buffer was left empty on a nearly full disk.
// Here the text is made in memory (IniText), then written, flushed and synced to the save
// file; any failure answers false, so the toolkit keeps the old file and its status() becomes
// QSettings::AccessError.

#include <QSettings>
#include <QString>

namespace settingsformat {

/// The registered format; registered on first use, once per process.
QSettings::Format checkedIni();

/// Makes checkedIni() the format of every QSettings opened without one, and the INI text
/// the run's store's (SettingsStore).
void makeDefault();

/// Points checkedIni()'s user scope at the user's settings folder. When a settings file of
/// the organisation or the application is there but is not a regular file (a device, a pipe,
/// a link to one), the scope points below that file instead, where nothing can exist: the
/// store reads as empty, its writes fail, and the file is never opened (opening a pipe waits
/// for a writer). The run's store, which reads the file itself, logs that.
void useUserFolder(const QString& organisation, const QString& application);

} // namespace settingsformat

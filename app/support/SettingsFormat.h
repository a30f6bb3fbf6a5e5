#pragma once
// The settings file of every settings object of the program: the toolkit's own INI text, in
// the file the toolkit's native format uses on Linux ("<organisation>/<application>.conf"),
// read and written by the toolkit's own INI code, but written so that a failed write never
// replaces the stored file. The toolkit's INI writing renames its save file over the old one
// even when the buffered bytes fail at the closing flush: a settings file small enough to
// fit the buffer was left empty on a nearly full disk. Here the text is made apart (the
// toolkit's writer into a scratch file, read back key by key), then written, flushed and
// synced to the save file; any failure answers false, so the toolkit keeps the old file and
// its status() becomes QSettings::AccessError.

#include <QSettings>

namespace settingsformat {

/// The registered format; registered on first use, once per process.
QSettings::Format checkedIni();

/// Makes checkedIni() the format of every QSettings opened without one.
void makeDefault();

/// The bytes the toolkit's INI writer writes for `keys`. False when they could not be made
/// whole (no scratch folder, a scratch write cut short).
bool renderIni(const QSettings::SettingsMap& keys, QByteArray& bytes);

/// The keys the toolkit's INI reader reads from `bytes`. False when the reader could not be
/// reached; the toolkit's reader itself accepts any text.
bool parseIni(const QByteArray& bytes, QSettings::SettingsMap& keys);

} // namespace settingsformat

#pragma once
// The text of the toolkit's INI settings files, made and read in memory: the same bytes the
// toolkit's INI writer writes for a set of keys (groups and keys sorted, its escapes, its
// value markers "@ByteArray(", "@Variant(", "@Rect(" ...), and the keys its INI reader reads
// from a text. Neither needs a file, a scratch folder or a descriptor, and any text reads.

#include <QByteArray>
#include <QByteArrayView>
#include <QSettings>

namespace initext {

/// The bytes the toolkit's INI writer writes for `keys` (empty for no keys).
QByteArray render(const QSettings::SettingsMap& keys);

/// The keys the toolkit's INI reader reads from `text` and its stores can reach. Lines it
/// cannot read are skipped, as the toolkit skips them; so are keys no store can name (an
/// empty one, one that starts or ends with '/'), which the toolkit reads but never gives back.
QSettings::SettingsMap parse(QByteArrayView text);

} // namespace initext

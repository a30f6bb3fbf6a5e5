#pragma once
// A file saved into a held folder under one name: written to a temporary file made in that
// folder, synced, and renamed over the name there, all relative to the folder's descriptor
// and never through a link. A link swapped in for the name is replaced, not followed; a
// folder swapped on the path is not reached. Otherwise as CheckedSaveFile: every byte goes
// straight to the descriptor, the first failure is kept in the system's words, and a
// failure leaves the old file as it was and no temporary file behind.

#include "model/HeldFolder.h"

#include <QByteArray>
#include <QFile>
#include <QString>

class FolderSaveFile : public QFile {
    Q_OBJECT
public:
    /// The file `name` (a name without folder) in `folder`, which must outlive this object.
    FolderSaveFile(const HeldFolder& folder, const QString& name);
    /// Removes the temporary file when it was neither committed nor discarded.
    ~FolderSaveFile() override;

    /// Makes the temporary file. False with `reason()` when the folder is not held, when
    /// the name is a folder or an existing file that may not be written, or when the
    /// temporary file cannot be made. An existing file's permissions pass to the new one.
    bool openForWriting();
    /// Syncs and renames the temporary file over the name. False with `reason()` when a
    /// write, the sync or the rename failed; the old file is then as it was.
    bool commitChecked();
    /// A trial: checks the written bytes as commitChecked does, and that a file of the
    /// name itself can be made (when none exists, one is made and removed again); then
    /// removes the temporary file. The name's old file is never touched.
    bool discardChecked();
    /// Stops writing and removes the temporary file.
    void cancelWriting();
    /// The first failure's reason; empty while nothing failed.
    QString reason() const { return reason_; }

protected:
    qint64 writeData(const char* data, qint64 bytes) override;

private:
    bool finishWriting();
    bool tryName();
    void removeTemporary();
    bool fail(int code);

    const HeldFolder& folder_;
    QByteArray name_;
    QByteArray temporary_; // empty while no temporary file exists
    QString reason_;
};

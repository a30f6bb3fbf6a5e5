#pragma once
// A file saved into a held folder under one name: written to an unnamed file made in that
// folder (O_TMPFILE), synced, and only then given its name there, all relative to the
// folder's descriptor and never through a link; the folder is synced after. A link swapped
// in for the name is replaced, not followed; a folder swapped on the path is not reached.
// Until the name is given the file has none, so a process killed at any moment before leaves
// nothing in the folder. A file system without unnamed files gets a hidden named file
// instead, which only a crash can leave behind; the next save in the folder removes such
// names of saves that have ended. Otherwise as CheckedSaveFile: every byte goes straight to
// the descriptor, the first failure is kept in the system's words, and a failure leaves the
// old file as it was.

#include "io/HeldFolder.h"

#include <QByteArray>
#include <QFile>
#include <QString>

class FolderSaveFile : public QFile {
    Q_OBJECT
public:
    /// The file `name` (a name without folder) in `folder`, which must outlive this object.
    FolderSaveFile(const HeldFolder& folder, const QString& name);
    /// Drops the unnamed file when it was neither committed nor discarded.
    ~FolderSaveFile() override;

    /// Removes the hidden names killed saves left in the folder, then makes the unnamed file.
    /// False with `reason()` when the folder is not held, when the name cannot be (too long)
    /// or is a folder, a pipe, a device, a socket (in the words an input of that kind is
    /// refused with) or an existing file that may not be written, or when the file cannot be
    /// made. An existing file's permissions pass to the new one.
    bool openForWriting();
    /// Syncs the file, gives it the name (a new name at once; over an old file through a
    /// hidden name renamed over it) and syncs the folder. False with `reason()` when a write,
    /// a sync, the link or the rename failed; before the name is given the old file is as it
    /// was, and a failing sync of the folder after it leaves the new file in place.
    bool commitChecked();
    /// A trial: checks the written bytes as commitChecked does, then drops the file unnamed.
    /// The name is never made and its old file never touched.
    bool discardChecked();
    /// Stops writing and drops the file.
    void cancelWriting();
    /// The first failure's reason; empty while nothing failed.
    QString reason() const { return reason_; }

protected:
    qint64 writeData(const char* data, qint64 bytes) override;

private:
    bool finishWriting();
    bool putInPlace();
    bool linkAs(const QByteArray& name);
    bool replaceOld();
    bool renameHidden();
    int openHidden();
    void removeHidden();
    void lockFolder();
    void unlockFolder();
    bool syncFolder();
    bool fail(int code);

    const HeldFolder& folder_;
    QByteArray name_;
    QByteArray hiddenName_; // the file's name while it has one and is not yet in place
    int lock_ = -1;         // the folder, read-only and share-locked while a hidden name may be made
    QString reason_;
};

/// Test seam: `hook` runs after each step of every folder save (the file made, each write, the
/// sync, the name put in place, the folder's sync); nullptr: none. One process-wide hook.
void setFolderSaveStepHookForTesting(void (*hook)());
/// Test seam: true makes every folder save act as on a file system without unnamed files.
void setUnnamedFilesRefusedForTesting(bool refused);

#pragma once
// A file written through a temporary beside it that replaces the target only when every
// byte reached the disk. QSaveFile alone renames a cut file over the old one when bytes
// still in its buffer fail at the closing flush (a full disk), and a write that goes out
// part way reports "Unknown error". This one writes straight to the descriptor, keeps the
// system's reason for the first failure, and syncs before the rename.

#include <QSaveFile>
#include <QString>

class CheckedSaveFile : public QSaveFile {
    Q_OBJECT
public:
    explicit CheckedSaveFile(const QString& path);
    ~CheckedSaveFile() override;

    /// Opens the temporary file for writing. False with `reason()` when it cannot be made.
    bool openForWriting();
    /// Syncs the written bytes and puts the file in place of the target. False, with
    /// `reason()`, when any write, the sync or the rename failed; the target is then as it
    /// was and the temporary file is gone.
    bool commitChecked();
    /// The first failure's reason in the system's words ("No space left on device");
    /// empty while nothing failed.
    QString reason() const { return reason_; }

protected:
    qint64 writeData(const char* data, qint64 bytes) override;

private:
    using QSaveFile::commit; // commitChecked is the way in
    bool syncChecked();
    bool fail(const QString& why);

    QString reason_;
};

/// Writes "Could not save <what> to <path>: <reason>" to the run's log: a failed save says
/// why there as well as in the user's box.
void logSaveFailure(const QString& what, const QString& path, const QString& reason);

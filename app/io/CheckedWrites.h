#pragma once
// The writes and the sync under both checked save files (CheckedSaveFile by name,
// FolderSaveFile in a held folder): every byte goes to the descriptor at once, and the
// first failure is kept in the system's words.

#include <QString>
#include <QtGlobal>

namespace checkedwrites {

/// Writes all `bytes` to `fd`, again after an interrupted call. False when they could not
/// all go out, with the reason ("No space left on device", "File too large") in `reason`
/// unless it holds one already.
bool writeAll(int fd, const char* data, qint64 bytes, QString& reason);

/// Syncs `fd` (file systems that cannot sync count as done). False with the reason.
bool sync(int fd, QString& reason);

/// Sets `reason` to the text of errno `code` unless it holds one already; answers false.
bool fail(int code, QString& reason);

} // namespace checkedwrites

/// Test seam: every checked file write (CheckedSaveFile and FolderSaveFile) after this fails
/// once `bytes` more bytes have gone out, with the reason "injected write fault" (negative
/// switches the fault off).
void failFileWritesAfterForTesting(long long bytes);

/// Test seam: hook (or none, with null) runs on the writing thread before every checked
/// file write, so a test can hold a write where it runs.
void setFileWriteHookForTesting(void (*hook)());

/// Test seam: hook (or none, with null) runs before every checked sync with the descriptor
/// synced (a file's or a folder's), so a test sees what is synced when.
void setFileSyncHookForTesting(void (*hook)(int fd));

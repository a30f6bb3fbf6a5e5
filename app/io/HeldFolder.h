#pragma once
// A folder held by a descriptor: what a check of a path found stays what later files reach,
// whatever is renamed or linked into that path meanwhile. Files are made and renamed
// relative to the descriptor (FolderSaveFile).

#include <QString>

class HeldFolder {
public:
    /// Holds nothing: every use fails with ENOENT.
    HeldFolder() = default;
    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder();

    /// Opens the folder at the absolute `path` one name at a time from the root, never
    /// following a link: a link anywhere on the path fails (ELOOP or ENOTDIR), so give it a
    /// path whose links are resolved. On failure nothing is held and error() says why.
    static HeldFolder open(const QString& path);

    bool held() const { return fd_ >= 0; }
    /// The folder's descriptor (O_PATH), -1 when nothing is held.
    int descriptor() const { return fd_; }
    /// The errno of the failed open; 0 while a folder is held.
    int error() const { return error_; }
    /// Where the held folder is now, whatever was renamed or linked into the path it was
    /// opened by since; empty when nothing is held, it was removed or no /proc tells.
    QString currentPath() const;

private:
    int fd_ = -1;
    int error_ = 2; // ENOENT
};

#pragma once
// Opening the files a user names for reading (images, projects, control files; the settings
// file's kind is only looked at): only regular files, and never in a way that blocks. A pipe
// named like an image blocks its open until a writer comes, and a link to a device such as /dev/zero reads for ever. Plain C++ without
// the toolkit, so the Exif fuzz target builds it alone.

#include <cstdio>
#include <memory>

/// What a name turned out to be when it was to be read.
enum class FileKind { Regular, Unreadable, Folder, Pipe, Device, Socket, Link, Other };

/// The outcome of openRegularFile: a descriptor (-1 unless kind is Regular) and, for an
/// Unreadable name, the errno of the failed stat or open.
struct OpenedFile {
    int fd = -1;
    FileKind kind = FileKind::Unreadable;
    int error = 0;
};

/// The kind of what path names, links followed, without opening it.
FileKind fileKindOf(const char* path, int* error = nullptr);

/// Opens path read-only when it is a regular file (links followed). Its kind is checked
/// before the open, so nothing else is ever opened, and the open does not block; the
/// opened descriptor is checked again (the name may have changed in between). The
/// descriptor is close-on-exec and in blocking mode; the caller closes it.
OpenedFile openRegularFile(const char* path);

/// openRegularFile for the file `name` (no folder in it) of the folder descriptor `folder`
/// (an O_PATH one will do), never following a link: a link in the name's place is no regular
/// file (FileKind::Link), so a file swapped in for the name since a check is not reached.
OpenedFile openRegularFileAt(int folder, const char* name);

/// The kind of the name `name` in the folder descriptor `folder`, a link being FileKind::Link.
FileKind fileKindAt(int folder, const char* name, int* error = nullptr);

/// openRegularFile as a stdio stream ("rb"); null when the name is no readable regular file.
std::FILE* openRegularFileStream(const char* path);

/// Closes a stdio stream when its owner goes.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

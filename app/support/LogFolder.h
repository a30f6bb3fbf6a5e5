#pragma once

#include <QString>

/// The folder that holds the logs and crash notes of every run: `$XDG_STATE_HOME/Tessaro3`
/// when that variable names an absolute folder, else `<temp>/Tessaro3-<uid>` (the temporary
/// folder's canonical path). The folder is private (0700): it is refused when it is a
/// symbolic link or belongs to another user, and only this user's regular files in it are
/// ever deleted or moved.
QString logDirectory();

/// Makes `logDirectory()` and any missing parent with mode 0700 and checks that it is this
/// user's own folder; narrows its mode to 0700 when it was wider. Answers the folder, or an
/// empty text with `error` set ("Failed to mkdir %1", or why the folder is refused).
QString establishLogDirectory(QString& error);

/// Whether `path` itself (not what a link points to) is a folder or a regular file of the
/// effective user.
bool isOwnDirectory(const QString& path);
bool isOwnRegularFile(const QString& path);

/// Deletes `path` when it is the user's own regular file; answers whether it is gone.
bool removeOwnFile(const QString& path);

/// Renames the user's own regular file `from` to `to` without replacing anything at `to` and
/// without copying; answers whether it moved.
bool moveOwnFile(const QString& from, const QString& to);

#pragma once

#include <QDate>
#include <QString>

/// Deletes the old logs of `folder`: the entries named "20*.txt", oldest modification time
/// first, up to the first whose modification date lies less than 7 calendar days before
/// `today`. Only the user's own regular files go; a link or another user's file is passed
/// over (it still counts in the walk by its own time).
void pruneOldLogs(const QString& folder, const QDate& today);

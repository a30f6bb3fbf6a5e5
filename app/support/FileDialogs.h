#pragma once

#include <QString>

class QWidget;

/// Every open- and save-file dialog the application shows goes through the process-wide
/// FileDialogs. The default implementation runs the toolkit's own (non-native) file dialog,
/// so a test can also drive the real one; tests install a scripted one, so no modal loop runs
/// unless a test wants it. GUI thread only.
class FileDialogs {
public:
    /// One dialog: whether it saves, its parent (null: no owner), title, the folder or the
    /// proposed file name it starts in, and its filters (";;" between entries).
    struct Request {
        enum Kind { Open, Save };
        Kind kind = Open;
        QWidget* parent = nullptr;
        QString title;
        QString start;
        QString filter;
    };
    /// The chosen file (empty: cancelled) and the filter selected when it was chosen.
    struct Choice {
        QString fileName;
        QString selectedFilter;
    };

    FileDialogs() = default;
    FileDialogs(const FileDialogs&) = delete;
    FileDialogs& operator=(const FileDialogs&) = delete;
    virtual ~FileDialogs() = default;

    /// The implementation in use: the installed one, else the one showing real dialogs.
    static FileDialogs& current();
    /// Makes `replacement` the implementation in use (not owned; null gives back the real
    /// one). Whoever installs must uninstall before the replacement dies.
    static void install(FileDialogs* replacement);

    /// Shows one dialog modally.
    virtual Choice run(const Request& request);

    /// An open-file dialog in folder: the name chosen, or empty.
    QString openFileName(QWidget* parent, const QString& title, const QString& folder, const QString& filter);
    /// A save-file dialog proposing name: the name and the filter chosen.
    Choice saveFileName(QWidget* parent, const QString& title, const QString& name, const QString& filter);
};

#pragma once

#include "engine/SvCmdWriteInTurn.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;
class TsSourceImage;

/// The process-wide object behind the File menu: opens images (dialog, recent files, dropped
/// files and images), hands every new image to the document, closes it, saves the cut-out
/// and the trimap, keeps the recent lists (settings group "FileHandling") and the change
/// counts at which the cut-out and the project were last saved, which the unsaved-changes
/// check compares. The main window makes it (parent: the main window, whose status bar shows
/// its messages through StatusMessageSink) and connects its actions to the slots.
///
/// Every dialog goes through FileDialogs, every box through Prompter. "Ask first" is the
/// discard check the main window installs (setDiscardCheck); without one nothing is asked.
/// GUI thread only.
class FileHandler : public QObject {
    Q_OBJECT
public:
    /// Most entries a recent list holds (a longer stored one is cut when read).
    static constexpr int kRecentLimit = 5;

    /// Becomes the instance; reads the recent lists (their first kRecentLimit entries that
    /// could be paths: not empty, at most 4096 characters); follows the model's image.
    explicit FileHandler(QWidget* parentWindow = nullptr);
    ~FileHandler() override;

    /// The live file handler, or null.
    static FileHandler* instance();

    /// The unsaved-changes question (the main window's): given the box's title, true when
    /// the caller may go on and discard the document.
    using DiscardCheck = std::function<bool(const QString& title)>;
    void setDiscardCheck(DiscardCheck check);

    /// The common end of every image load (also the plug-in host's and the control file's):
    /// remembers the folder, shows the name, clears the project, closes the old image, brings
    /// the window up and hands image (and output, or none) to the document; only then is
    /// the file added to the recent files. False when the document refused the image or kept
    /// the run's own (the images stay the caller's), or when there is no valid image (nothing
    /// is touched). A name that is no file (a dropped image, a host layer) leaves the folder.
    bool setSourceImage(TsSourceImage* image, TsSourceImage* output = nullptr);

    /// The open-image dialog in lastImageDir(): the name chosen, or empty.
    QString openImageDialog();
    /// "LastImageDir": the folder of the last image or project; the home folder by default.
    QString lastImageDir() const;
    /// Stores the folder part of fileName (relative names stay relative).
    void setLastImageDir(const QString& fileName);
    /// Puts an existing file's canonical path at the top of its list (at most kRecentLimit
    /// by additions), stores the list and announces it. An empty name, a missing file or
    /// one already on top changes nothing.
    void addRecentFile(const QString& path);
    void addRecentProject(const QString& path);
    QStringList recentFileList() const { return recentFiles_; }
    QStringList recentProjectList() const { return recentProjects_; }

    /// The Save As dialog for the cut-out from defaultName, the name's checks, the write and
    /// the bookkeeping. False when cancelled or refused. The write goes as a save does
    /// (saveProject), named "Saving cut-out %1...".
    bool askCutoutFileName(const QString& defaultName);
    /// Writes the document to path as a project, named "Saving project %1..." in the status
    /// bar while it runs; on success the project counts as saved at the change count of this
    /// call, and a failure shows the writer's box. It writes the document as it is at this
    /// call (Patches, settings; KwModel::projectSnapshot), with the pixels and statuses the
    /// engine's commands before it left: those are taken on the GUI thread at the save's turn
    /// in the queue, and the file is written on the engine thread while the window goes on.
    /// A document closed before the turn is written all the same, as asked. True means asked
    /// for (or written, without an engine thread), and the count changes once written.
    bool saveProject(const QString& path);

    /// Whether an image or a project is being opened (read, handed to the document). The
    /// open runs no event loop of its own, but a box it shows does: a close that comes then
    /// waits for openingEnded.
    bool isOpening() const { return opening_ > 0; }

    /// A cut-out, project or trimap save was asked for and has not finished (waiting its turn
    /// or being written): the window's close waits for savesFinished; one still pending when
    /// the unsaved-changes question comes is written all the same, as asked, and the
    /// question says so.
    bool savesPending() const { return pendingSaves_ > 0; }

    const QString& cutoutFileName() const { return cutoutFileName_; }
    /// 0 PNG, 1 TIFF: set by Save As, kept for the whole run.
    int exportType() const { return exportType_; }
    const QString& projectPath() const { return projectPath_; }
    /// SorvaneThread::changeCount when the cut-out / the project was last saved; 0 at start.
    int cutoutSavedAtChange() const { return cutoutSavedAtChange_; }
    int projectSavedAtChange() const { return projectSavedAtChange_; }
    /// The window whose status bar and dialogs this handler uses.
    QWidget* parentWindow() const { return parentWindow_; }

signals:
    void recentFilesChanged(const QStringList& files);
    void recentProjectsChanged(const QStringList& projects);
    /// Declared for listeners; never emitted.
    void exportFileTypeChanged(int type);
    /// The last write asked for has finished (written or not).
    void savesFinished();
    /// The open that isOpening told of has ended (loaded or not).
    void openingEnded();

public slots:
    void fileOpenSlot();
    /// No desktop-grab window is attached in this system: asks first, then nothing.
    void screenGrabSlot();
    void fileCloseSlot();
    void fileSaveSlot();
    void fileSaveAsSlot();
    void saveTrimapSlot();
    void projectSaveSlot();
    void projectSaveAsSlot();
    void projectLoadSlot();
    void projectRevertSlot();
    void cutoutNewSlot();
    void cutoutRecentSlot(const QString& path);
    void cutoutDiscardSlot();
    void compositionNewSlot();
    void compositionCloseSlot();
    void imageChangedSlot(const TsSourceImage* image);
    /// A dropped file or the application's file-open event: asks first; "qrlp" (exactly)
    /// is a project, anything else an image in run mode 0 only.
    void loadFile(const QString& path);
    /// A project that loaded becomes the current one (path, folder, recent projects, saved
    /// count); one that did not leaves all as it was (the reader showed why). No question:
    /// the callers asked.
    void loadProject(const QString& path);
    /// The current project again, when there is one.
    void loadProject();
    /// A file-name image to setSourceImage; no question (the callers asked), no message
    /// beyond the reader's. The status bar says "Loading Image <file name>..." while it is read.
    /// False, the document untouched, when it cannot be used.
    bool loadImage(const QString& path);
    /// A dropped image: asks first, then as loadImage.
    void loadImage(const QImage& image);
    void importCutout();
    /// A flattened PNG of image over the checkerboard, named after baseName.
    void exportCutout(const QImage& image, const QString& baseName);
    void exportCutout(const QImage& image);
    QString askImageFilename(QWidget* parent);
    QString askImageFilename();

private slots:
    void grabbedPixmapSlot(const QPixmap& pixmap);

private:
    /// Marks the open for its lifetime (opens nest: a project load sets its image).
    class OpeningScope {
    public:
        explicit OpeningScope(FileHandler& handler);
        ~OpeningScope();
        OpeningScope(const OpeningScope&) = delete;
        OpeningScope& operator=(const OpeningScope&) = delete;

    private:
        QPointer<FileHandler> handler_;
    };

    bool askFirst(const QString& title) const;
    bool askFirst() const;
    bool takeImage(std::unique_ptr<TsSourceImage> image);
    void showBeforeBlocking(const QString& text);
    QString imageDialog(QWidget* parent, const QString& title, const QString& filter);
    void addToRecentList(const QString& path, QStringList& list, const char* key, bool files);
    int currentChangeCount() const;
    bool saveProject(const QString& path, bool addToRecent);
    bool saveCutoutInTurn();
    /// Writes in its turn on the engine thread (SvCmdWriteInTurn); written, it records the
    /// change count of this call in savedAt. True when written, or when asked for.
    bool saveInTurn(const QString& name, SvCmdWriteInTurn::Steps steps, int FileHandler::*savedAt);
    /// Every write goes in its turn through here, counted while pending.
    SvCmdInTurn::Turn writeInTurn(const QString& name, SvCmdWriteInTurn::Steps steps);
    void saveSettled();
    /// The image name the trimap's is made from (trimapFileName).
    QString trimapImageName() const;

    QPointer<QWidget> parentWindow_;
    DiscardCheck discardCheck_;
    QString cutoutFileName_;
    int exportType_ = 0;
    QString projectPath_;
    /// The source image the last project load of run mode 0 restored, whose stored name is
    /// no folder the user chose here.
    std::weak_ptr<TsSourceImage> projectImage_;
    int cutoutSavedAtChange_ = 0;
    int projectSavedAtChange_ = 0;
    int pendingSaves_ = 0;
    int opening_ = 0;
    QStringList recentFiles_;
    QStringList recentProjects_;
};

#include "model/FileHandler.h"

#include "engine/SorvaneThread.h"
#include "engine/SvCmdWriteInTurn.h"
#include "io/CheckedSaveFile.h"
#include "io/CutoutExport.h"
#include "io/CutoutFileNames.h"
#include "io/CutoutWriter.h"
#include "model/KwModel.h"
#include "model/KwStatusArray.h"
#include "model/ProjectFile.h"
#include "model/ProjectSnapshot.h"
#include "model/TsSourceImage.h"
#include "model/WorkingCutout.h"
#include "support/FileDialogs.h"
#include "support/ProductName.h"
#include "support/Prompter.h"
#include "support/RunMode.h"
#include "support/SettingsHandle.h"
#include "support/StatusMessageSink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace {

FileHandler* liveHandler = nullptr;

constexpr const char* kGroup = "FileHandling";
constexpr const char* kRecentFilesKey = "RecentFiles";
constexpr const char* kRecentProjectsKey = "RecentProjects";
constexpr const char* kLastImageDirKey = "LastImageDir";

QString inMainWindow(const char* text)
{
    return QCoreApplication::translate("TsMainWindow", text);
}

// No path on the system is longer (PATH_MAX).
constexpr qsizetype kLongestPath = 4096;

// A stored list is cut to the length additions keep it at, and entries no path could be
// are dropped: every entry becomes a menu action, and a list grown by hand to 100,000 of
// them stalled the start-up for minutes.
// The key in the group of this file's settings (the run's store is shared: no beginGroup).
QString groupKey(const char* key)
{
    return QLatin1String(kGroup) + QLatin1Char('/') + QLatin1String(key);
}

QStringList readList(const char* key)
{
    const QStringList stored = SettingsHandle()->value(groupKey(key)).toStringList();
    QStringList list;
    for (const QString& entry : stored) {
        if (list.size() == FileHandler::kRecentLimit)
            break;
        if (!entry.isEmpty() && entry.size() <= kLongestPath)
            list.append(entry);
    }
    return list;
}

/// "*.fmt" for every format the toolkit reads, then the TIFF patterns, always.
QString imagePatterns()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.%1").arg(QString::fromLatin1(format));
    return patterns.join(QLatin1Char(' ')) + QStringLiteral(" *.tif *.tiff");
}

} // namespace

FileHandler::FileHandler(QWidget* parentWindow)
    : QObject(parentWindow), parentWindow_(parentWindow)
{
    liveHandler = this;
    recentFiles_ = readList(kRecentFilesKey);
    recentProjects_ = readList(kRecentProjectsKey);
    connect(KwModel::instance(), &KwModel::tellImageChanged, this, &FileHandler::imageChangedSlot);
}

FileHandler::~FileHandler()
{
    if (liveHandler == this)
        liveHandler = nullptr;
}

FileHandler* FileHandler::instance()
{
    return liveHandler;
}

void FileHandler::setDiscardCheck(DiscardCheck check)
{
    discardCheck_ = std::move(check);
}

bool FileHandler::askFirst(const QString& title) const
{
    return !discardCheck_ || discardCheck_(title);
}

bool FileHandler::askFirst() const
{
    return askFirst(inMainWindow("Unsaved changes"));
}

int FileHandler::currentChangeCount() const
{
    const SorvaneThread* thread = SorvaneThread::instance();
    return thread ? thread->changeCount() : 0;
}

// ---- Images in ----

bool FileHandler::setSourceImage(TsSourceImage* image, TsSourceImage* output)
{
    if (!image || !image->valid())
        return false; // the document keeps what it has
    const OpeningScope opening(*this);
    const QString name = image->fileName();
    // A dropped image or a host's layer has a name but no file: the folder stays the last real one.
    if (QFileInfo(name).isFile())
        setLastImageDir(name);
    StatusMessageSink::instance().showMessage(name, 2000);
    projectPath_.clear();
    KwModel* model = KwModel::instance();
    model->closeImage();
    if (QWidget* window = parentWindow_ ? parentWindow_->window() : nullptr) {
        if (window->isMinimized())
            window->showNormal();
        window->activateWindow();
    }
    // The document keeps a run's own image when it has one (run modes 1 to 3): an image it
    // did not take stays the caller's.
    if (!model->setImage(output, 1, image) || model->sourceImage() != image)
        return false;
    addRecentFile(name);
    return true;
}

bool FileHandler::takeImage(std::unique_ptr<TsSourceImage> image)
{
    if (!setSourceImage(image.get()))
        return false;
    image.release(); // the document's now
    return true;
}

bool FileHandler::loadImage(const QString& path)
{
    const OpeningScope opening(*this);
    // The file's name: the status bar beside the progress bar has room for little more.
    const QString name = QFileInfo(path).fileName();
    showBeforeBlocking(QCoreApplication::translate("FileHandler", "Loading Image %1...").arg(name));
    return takeImage(std::make_unique<TsSourceImage>(path));
}

// Reading a large photo blocks this thread for seconds and reports no progress: the status
// bar says what runs, painted before the step starts. Painted at once, without running the
// event loop: an event delivered here (a close, a termination signal, a timer, a queued
// load) would run in the middle of the open. A window not on screen yet shows it later.
void FileHandler::showBeforeBlocking(const QString& text)
{
    StatusMessageSink::instance().showMessage(text);
    QWidget* window = parentWindow_ ? parentWindow_->window() : nullptr;
    if (!window || !window->isVisible() || window->isMinimized())
        return;
    if (window->windowHandle() && window->windowHandle()->isExposed())
        window->repaint();
}

FileHandler::OpeningScope::OpeningScope(FileHandler& handler) : handler_(&handler)
{
    ++handler.opening_;
}

FileHandler::OpeningScope::~OpeningScope()
{
    if (handler_ && --handler_->opening_ == 0)
        emit handler_->openingEnded();
}

void FileHandler::loadImage(const QImage& image)
{
    if (askFirst())
        takeImage(std::make_unique<TsSourceImage>(image));
}

void FileHandler::grabbedPixmapSlot(const QPixmap& pixmap)
{
    if (parentWindow_)
        parentWindow_->window()->show();
    if (pixmap.width() == 0)
        return;
    takeImage(std::make_unique<TsSourceImage>(pixmap.toImage()));
}

void FileHandler::loadFile(const QString& path)
{
    if (!askFirst())
        return;
    if (QFileInfo(path).suffix() == QLatin1String(projectfile::kExtension)) {
        loadProject(path);
        return;
    }
    if (runmode::current() == runmode::Interactive)
        loadImage(path);
}

void FileHandler::fileOpenSlot()
{
    if (!askFirst())
        return;
    const QString name = openImageDialog();
    if (!name.isEmpty())
        loadImage(name);
}

void FileHandler::cutoutNewSlot()
{
    fileOpenSlot();
}

void FileHandler::cutoutRecentSlot(const QString& path)
{
    if (askFirst() && !path.isEmpty())
        loadImage(path);
}

void FileHandler::screenGrabSlot()
{
    askFirst(); // no grab window is attached: nothing follows the question
}

void FileHandler::imageChangedSlot(const TsSourceImage*)
{
    cutoutFileName_.clear();
}

// ---- Closing ----

void FileHandler::fileCloseSlot()
{
    if (!askFirst())
        return;
    projectPath_.clear();
    KwModel::instance()->closeImage();
}

void FileHandler::cutoutDiscardSlot()
{
    if (askFirst())
        KwModel::instance()->closeImage();
}

// ---- Dialogs and settings ----

QString FileHandler::imageDialog(QWidget* parent, const QString& title, const QString& filter)
{
    return FileDialogs::current().openFileName(parent, title, lastImageDir(), filter);
}

QString FileHandler::openImageDialog()
{
    const QString filter = tr("Images (%1)").arg(imagePatterns()) + tr(";;All files (*)");
    return imageDialog(parentWindow_, tr("Open"), filter);
}

QString FileHandler::askImageFilename(QWidget* parent)
{
    const QString filter =
        QCoreApplication::translate("QObject", "Images (%1)", "A description of the type of file we can load")
            .arg(imagePatterns())
        + QCoreApplication::translate("QObject", ";;All files (*)");
    const QString name = imageDialog(parent, QCoreApplication::translate("QObject", "Open"), filter);
    if (!name.isEmpty())
        setLastImageDir(name);
    return name;
}

QString FileHandler::askImageFilename()
{
    return askImageFilename(nullptr);
}

QString FileHandler::lastImageDir() const
{
    return SettingsHandle()->value(groupKey(kLastImageDirKey), QDir::homePath()).toString();
}

void FileHandler::setLastImageDir(const QString& fileName)
{
    SettingsHandle()->setValue(groupKey(kLastImageDirKey), QFileInfo(fileName).path());
}

void FileHandler::addRecentFile(const QString& path)
{
    addToRecentList(path, recentFiles_, kRecentFilesKey, true);
}

void FileHandler::addRecentProject(const QString& path)
{
    addToRecentList(path, recentProjects_, kRecentProjectsKey, false);
}

void FileHandler::addToRecentList(const QString& path, QStringList& list, const char* key, bool files)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    const QString entry = QDir::toNativeSeparators(QFileInfo(path).canonicalFilePath());
    if (entry.isEmpty() || (!list.isEmpty() && list.first() == entry))
        return;
    list.removeAll(entry);
    list.prepend(entry);
    if (list.size() > kRecentLimit)
        list.removeLast(); // lists are read at most kRecentLimit long
    SettingsHandle()->setValue(groupKey(key), list);
    if (files)
        emit recentFilesChanged(list);
    else
        emit recentProjectsChanged(list);
}

// ---- Cut-out ----

void FileHandler::fileSaveSlot()
{
    if (!KwModel::instance()->workingImage())
        return;
    if (cutoutFileName_.isEmpty()) {
        fileSaveAsSlot();
        return;
    }
    saveCutoutInTurn();
}

void FileHandler::fileSaveAsSlot()
{
    const TsSourceImage* source = KwModel::instance()->sourceImage();
    if (source)
        askCutoutFileName(defaultCutoutFileName(source->fileName()));
}

bool FileHandler::askCutoutFileName(const QString& defaultName)
{
    const FileDialogs::Choice chosen =
        FileDialogs::current().saveFileName(parentWindow_, tr("Save As"), defaultName, exportFileFilters());
    const CutoutFileChoice choice = chooseCutoutFile(chosen.fileName, chosen.selectedFilter);
    if (choice.fileName.isEmpty())
        return false;
    if (!choice.warning.isEmpty())
        Prompter::current().ask(QMessageBox::Warning, parentWindow_, tr("Save As"), choice.warning, QMessageBox::Ok);
    // The dialog asked about the name it returned; a name changed here was not asked about.
    if (choice.adjusted && QFileInfo::exists(choice.fileName)) {
        const QMessageBox::StandardButton answer = Prompter::current().ask(
            QMessageBox::Warning, parentWindow_, tr("Save As"),
            tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(choice.fileName).fileName()),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Yes)
            return false;
    }
    exportType_ = int(choice.format);
    setLastImageDir(choice.fileName);
    cutoutFileName_ = choice.fileName;
    return saveCutoutInTurn();
}

SvCmdInTurn::Turn FileHandler::writeInTurn(const QString& name, SvCmdWriteInTurn::Steps steps)
{
    // Counted before the submission: a step whose take finds nothing to write finishes
    // inside it.
    ++pendingSaves_;
    QPointer<FileHandler> self(this);
    steps.finish = [self, finish = std::move(steps.finish)](bool written) {
        if (finish)
            finish(written);
        if (self)
            self->saveSettled();
    };
    const SvCmdInTurn::Turn turn = SvCmdWriteInTurn::writeInTurn(KwModel::instance(), name, std::move(steps));
    if (turn == SvCmdInTurn::Turn::Refused)
        saveSettled();
    return turn;
}

void FileHandler::saveSettled()
{
    if (--pendingSaves_ == 0)
        emit savesFinished();
}

bool FileHandler::saveInTurn(const QString& name, SvCmdWriteInTurn::Steps steps, int FileHandler::*savedAt)
{
    const int asked = currentChangeCount();
    auto written = std::make_shared<bool>(false);
    QPointer<FileHandler> self(this);
    steps.finish = [=, finish = std::move(steps.finish)](bool done) {
        *written = done;
        if (done && self)
            self.data()->*savedAt = asked;
        if (finish)
            finish(done);
    };
    switch (writeInTurn(name, std::move(steps))) {
    case SvCmdInTurn::Turn::RanNow:
        return *written;
    case SvCmdInTurn::Turn::Queued:
        return true;
    case SvCmdInTurn::Turn::Refused:
        break;
    }
    return false;
}

namespace {

QString namedText(const char* text, const QString& path)
{
    return FileHandler::tr(text).arg(QFileInfo(path).fileName());
}

} // namespace

bool FileHandler::saveCutoutInTurn()
{
    // The step shares the working image: the cut-out asked for is written even when the
    // image has been closed meanwhile, whatever goes first.
    std::shared_ptr<TsSourceImage> working = KwModel::instance()->sharedWorkingImage();
    const QString fileName = cutoutFileName_;
    const CutoutFormat format = CutoutFormat(exportType_);
    auto error = std::make_shared<QString>();
    SvCmdWriteInTurn::Steps steps;
    steps.take = [working, fileName] { return working && working->valid() && !fileName.isEmpty(); };
    steps.write = [working, fileName, format, error] { return writeCutoutFile(*working, fileName, format, error.get()); };
    steps.finish = [working, fileName, error](bool written) {
        if (!written && working && working->valid() && !fileName.isEmpty())
            tellCutoutNotSaved(fileName, *error);
    };
    return saveInTurn(namedText(QT_TR_NOOP("Saving cut-out %1..."), fileName), std::move(steps),
                      &FileHandler::cutoutSavedAtChange_);
}

void FileHandler::exportCutout(const QImage& image, const QString& baseName)
{
    const QString defaultName = defaultCutoutFileName(baseName);
    const QString filter = tr("Cutouts (*.png)", "filename filter for export cutout");
    const FileDialogs::Choice chosen = FileDialogs::current().saveFileName(
        parentWindow_, tr("Save cutout", "Caption for export cutout"), defaultName, filter);
    if (chosen.fileName.isEmpty())
        return;
    QString name = chosen.fileName;
    if (QFileInfo(name).suffix().isEmpty())
        name += filterExtension(chosen.selectedFilter.isEmpty() ? filter : chosen.selectedFilter);
    QString reason;
    if (writeFlattenedCutout(image, name, &reason))
        return;
    logSaveFailure(QStringLiteral("the flattened cut-out"), name, reason);
    Prompter::current().ask(QMessageBox::Warning, parentWindow_, productName(),
                            tr("Could not save cut-out to file\n%1\n\n%2").arg(name, reason), QMessageBox::Ok);
}

void FileHandler::exportCutout(const QImage& image)
{
    exportCutout(image, QString());
}

void FileHandler::saveTrimapSlot()
{
    const KwModel* model = KwModel::instance();
    if (!model->sourceImage() || !model->statusArray())
        return;
    // The trimap is the overlay of its turn: after the edits asked before it.
    const QString imageName = trimapImageName();
    struct Trimap {
        QImage image;
        QString reason;
    };
    auto trimap = std::make_shared<Trimap>();
    SvCmdWriteInTurn::Steps steps;
    steps.take = [trimap] {
        const KwModel* now = KwModel::instance();
        if (now->statusArray())
            trimap->image = now->statusArray()->trimap();
        return true;
    };
    steps.write = [trimap, imageName] { return writeTrimapFile(trimap->image, imageName, &trimap->reason); };
    steps.finish = [trimap, imageName](bool written) { tellTrimapSaved(imageName, written, trimap->reason); };
    writeInTurn(namedText(QT_TR_NOOP("Saving trimap %1..."), trimapFileName(imageName)), std::move(steps));
}

QString FileHandler::trimapImageName() const
{
    const KwModel* model = KwModel::instance();
    const QString stored = model->sourceImage()->fileName();
    // A restored image's name is the path it had where the project was made, maybe on
    // another machine: the trimap goes beside the project file, which the user chose.
    const std::shared_ptr<TsSourceImage> restored = projectImage_.lock();
    if (!restored || restored.get() != model->sourceImage() || projectPath_.isEmpty())
        return stored;
    const QString name = QFileInfo(QString(stored).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    return QFileInfo(projectPath_).absolutePath() + QLatin1Char('/') + name;
}

// ---- Projects ----

namespace {

QString projectFilter()
{
    return FileHandler::tr("%1 (*.%2)").arg(QStringLiteral("Tessaro Project"), QLatin1String(projectfile::kExtension));
}

} // namespace

bool FileHandler::saveProject(const QString& path)
{
    return saveProject(path, false);
}

bool FileHandler::saveProject(const QString& path, bool addToRecent)
{
    QPointer<FileHandler> self(this);
    struct Project {
        ProjectSnapshot snapshot;
        projectfile::ProjectWrite write;
    };
    // The document as it is now (Patches, settings, shares of its images), also when it is
    // closed before the save's turn.
    auto project = std::make_shared<Project>(Project{KwModel::instance()->projectSnapshot(), {}});
    SvCmdWriteInTurn::Steps steps;
    steps.take = [project] {
        // In turn, on the GUI thread: what the commands before it left (pixels, statuses).
        try {
            projectfile::takeAtTurn(*KwModel::instance(), project->snapshot);
        } catch (const std::bad_alloc&) {
            project->write = {false, true, QStringLiteral("the document could not be written")};
            return false;
        }
        return true;
    };
    steps.write = [project, path] {
        project->write = projectfile::writeProjectFile(project->snapshot, path);
        return project->write.saved;
    };
    steps.finish = [self, project, path, addToRecent](bool written) {
        if (written && addToRecent && self)
            self->addRecentProject(path);
        else if (!written && !project->write.reason.isEmpty())
            projectfile::tellProjectNotSaved(project->write, path);
    };
    return saveInTurn(namedText(QT_TR_NOOP("Saving project %1..."), path), std::move(steps),
                      &FileHandler::projectSavedAtChange_);
}

void FileHandler::projectSaveSlot()
{
    if (projectPath_.isEmpty())
        projectSaveAsSlot();
    else
        saveProject(projectPath_);
}

void FileHandler::projectSaveAsSlot()
{
    const TsSourceImage* source = KwModel::instance()->sourceImage();
    if (!source)
        return;
    const QString extension = QLatin1String(projectfile::kExtension);
    const QString proposed =
        QStringLiteral("%1/%2.%3").arg(lastImageDir(), QFileInfo(source->fileName()).completeBaseName(), extension);
    QString name =
        FileDialogs::current().saveFileName(parentWindow_, tr("Save Project"), proposed, projectFilter()).fileName;
    if (name.isEmpty())
        return;
    // Only a name with the project suffix opens as a project again (dropped, or in the
    // open dialog's filter).
    if (QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + extension;
    setLastImageDir(name);
    projectPath_ = name;
    saveProject(name, true);
}

void FileHandler::projectLoadSlot()
{
    if (!askFirst())
        return;
    const QString name = FileDialogs::current().openFileName(parentWindow_, tr("Load Project"), lastImageDir(),
                                                             projectFilter());
    if (!name.isEmpty())
        loadProject(name);
}

void FileHandler::projectRevertSlot()
{
    if (!projectPath_.isEmpty() && askFirst(tr("Reverting project...")))
        loadProject(projectPath_);
}

void FileHandler::loadProject(const QString& path)
{
    const OpeningScope opening(*this);
    // A project that did not load leaves the document and the project path as they were,
    // so "Save Project" never writes the document over a file it could not read.
    if (projectfile::loadProject(*KwModel::instance(), path) != projectfile::LoadResult::Loaded)
        return;
    projectPath_ = path;
    if (runmode::current() == runmode::Interactive)
        projectImage_ = KwModel::instance()->sharedSourceImage();
    setLastImageDir(path);
    addRecentProject(path);
    projectSavedAtChange_ = currentChangeCount();
    // While the old session still closes, the document opens the project's session once
    // closing is complete, and those commands count as changes too: the project counts as
    // saved after them. This slot runs right after the document's, before any user input.
    SorvaneThread* thread = SorvaneThread::instance();
    if (thread && !thread->isOpen())
        connect(
            thread, &SorvaneThread::closureComplete, this,
            [this] { projectSavedAtChange_ = currentChangeCount(); }, Qt::SingleShotConnection);
}

void FileHandler::loadProject()
{
    if (!projectPath_.isEmpty())
        loadProject(projectPath_);
}

// ---- Compositions: not part of this system ----

void FileHandler::compositionNewSlot() {}

void FileHandler::compositionCloseSlot()
{
    Prompter::current().ask(QMessageBox::Warning, parentWindow_, tr("Close composition"),
                            tr("Closing the composition will discard the entire composition, including all "
                               "cutouts.\nDo you wish to close the composition?"),
                            QMessageBox::Close | QMessageBox::Cancel, QMessageBox::Cancel);
}

void FileHandler::importCutout() {}

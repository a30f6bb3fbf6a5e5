// The main window's files: the file handler, the File menu and its actions, drops, the recent
// menus, the first image, the image shown and the title, and the saved-change counts of the
// discard question.

#include "shell/TsMainWindowActionRow.h"

#include "canvas/DragDropReceiver.h"
#include "model/FileHandler.h"
#include "engine/SorvaneThread.h"
#include "model/TsSourceImage.h"
#include "shell/MainWindowHelp.h"
#include "shell/TsApp.h"
#include "shell/ViewOptions.h"
#include "support/ProductName.h"
#include "support/RunMode.h"
#include "widgets/TipWindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QSignalMapper>
#include <QStyle>
#include <QTimer>
#include <QWindow>

namespace {
// How long the command line's file waits for a window just shown to reach the screen.
constexpr int kFirstFileExposeStepMs = 20;
// With 20 ms between tries, 25 tries make the wait about half a second at most.
constexpr int kFirstFileExposeTries = 25;
} // namespace

// Must run before createFileActions, whose rows look up fileHandler_ by slot name and disable an
// action whose target is null. The recent menus also use the handler and both mappers without a
// null test when they are connected.
void TsMainWindow::createFileHandler()
{
    fileHandler_ = new FileHandler(this);
    // The handler gets the window's own question as a callback, so discarding work for another
    // file follows the same rules as closing the window, including the exit code that
    // confirmDiscardChanges sets.
    fileHandler_->setDiscardCheck([this](const QString& title) { return confirmDiscardChanges(title); });
    dropReceiver_ = new DragDropReceiver;
    connect(dropReceiver_, &DragDropReceiver::droppedFilename, fileHandler_, &FileHandler::loadFile);
    connect(dropReceiver_, &DragDropReceiver::droppedImage, fileHandler_,
        qOverload<const QImage&>(&FileHandler::loadImage));
    recentFilesMapper_ = new QSignalMapper(this);
    recentProjectsMapper_ = new QSignalMapper(this);
}

// ---- Actions and menu ----------------------------------------------------------------------

void TsMainWindow::createFileActions()
{
    using Row = TsMainWindowActionRow;
    // The table is built once and holds untranslated text; makeActions translates it when the
    // actions are made. Most targets are named by slot, so this code needs no member pointers into
    // the file handler.
    static const Row rows[] = {
        {.id = OpenAction, .text = QT_TR_NOOP("&Open..."), .keys = QT_TR_NOOP("Ctrl+O"),
            .whatsThis = QT_TR_NOOP("Open an image file"), .presence = Row::StandAloneOnly,
            .handler = Row::ByName{Row::Files, SLOT(fileOpenSlot())}},
        {.id = SaveAction, .text = QT_TR_NOOP("&Save"), .keys = QT_TR_NOOP("Ctrl+S"),
            .whatsThis = QT_TR_NOOP("Save the cut-out to a file"), .presence = Row::StandAloneOnly,
            .handler = Row::ByName{Row::Files, SLOT(fileSaveSlot())}},
        {.id = SaveAsAction, .text = QT_TR_NOOP("Save &As..."),
            .whatsThis = QT_TR_NOOP("Save the cut-out to a file, specifying the file name"),
            .presence = Row::StandAloneOnly, .handler = Row::ByName{Row::Files, SLOT(fileSaveAsSlot())}},
        {.id = CloseAction, .text = QT_TR_NOOP("&Close"), .keys = QT_TR_NOOP("Ctrl+W"),
            .presence = Row::StandAloneOnly, .handler = Row::ByName{Row::Files, SLOT(fileCloseSlot())}},
        {.id = ExitAction, .text = QT_TR_NOOP("E&xit %1"), .name = Row::Product, .keys = QT_TR_NOOP("Ctrl+Q"),
            .handler = &QWidget::close},
        // The host's run ends by applying the cut-out; it takes the save key.
        {.id = SaveAndApplyAction, .text = QT_TR_NOOP("&Save and Apply"), .keys = QT_TR_NOOP("Ctrl+S"),
            .presence = Row::HostedOnly, .handler = &TsMainWindow::saveAndApplySlot},
        {.id = LoadProjectAction, .text = QT_TR_NOOP("&Load Project..."), .keys = QT_TR_NOOP("Ctrl+Shift+O"),
            .handler = Row::ByName{Row::Files, SLOT(projectLoadSlot())}},
        {.id = SaveProjectAction, .text = QT_TR_NOOP("Save &Project"), .keys = QT_TR_NOOP("Ctrl+Shift+S"),
            .handler = Row::ByName{Row::Files, SLOT(projectSaveSlot())}},
        {.id = SaveProjectAsAction, .text = QT_TR_NOOP("Sa&ve Project As..."),
            .handler = Row::ByName{Row::Files, SLOT(projectSaveAsSlot())}},
        {.id = RevertProjectAction, .text = QT_TR_NOOP("Rever&t Project"),
            .handler = Row::ByName{Row::Files, SLOT(projectRevertSlot())}},
    };
    makeActions(rows);
    // The style's own open icon.
    if (QAction* open = actions_[OpenAction])
        open->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
}

void TsMainWindow::createFileMenu()
{
    QMenu* file = menus_[FileMenu];
    addExisting(file, {OpenAction, CloseAction, SaveAction, SaveAsAction});
    // Only mode 0 has the first group: no separator opens the menu in the others.
    if (!file->isEmpty())
        file->addSeparator();
    // The first entry appears in hosted runs only; the two revert actions come from another table.
    // addExisting skips whichever of them this run did not make.
    addExisting(file, {SaveAndApplyAction, RevertMaskAction, RevertAllAction});
    file->addSeparator();
    addExisting(file, {LoadProjectAction, SaveProjectAction, SaveProjectAsAction, RevertProjectAction});
    file->addSeparator();
    // Without an Open action there is no recent files menu, so fillRecentMenu and
    // updateImageActions test the pointer before using it. Recent projects are offered in every
    // run mode.
    if (actions_[OpenAction])
        recentFilesMenu_ = file->addMenu(tr("Recent &Files"));
    recentProjectsMenu_ = file->addMenu(tr("Recent Pro&jects"));
    file->addSeparator();
    addExisting(file, {ExitAction});
    // Called once both recent menus have been made, because it fills them at once from the
    // handler's stored lists.
    connectRecentMenus();
}

// ---- Recent menus --------------------------------------------------------------------------

void TsMainWindow::connectRecentMenus()
{
    // The file handler hands its stored lists over once, then sends every change.
    connect(recentFilesMapper_, &QSignalMapper::mappedString, this, &TsMainWindow::recentFileChosen,
        Qt::QueuedConnection);
    // Queued, like the connection above, so that the load starts after the menu action has
    // finished its own signal. A load can change the recent list, and fillRecentMenu then deletes
    // the very action that was chosen.
    connect(recentProjectsMapper_, &QSignalMapper::mappedString, this, &TsMainWindow::recentProjectChosen,
        Qt::QueuedConnection);
    connectFileHandlerLists();
}

void TsMainWindow::connectFileHandlerLists()
{
    connect(fileHandler_, &FileHandler::recentFilesChanged, this, &TsMainWindow::recentFilesChanged);
    connect(fileHandler_, &FileHandler::recentProjectsChanged, this, &TsMainWindow::recentProjectsChanged);
    // The signals report later changes, so the lists that already exist are fetched here by direct
    // calls.
    recentFilesChanged(fileHandler_->recentFileList());
    recentProjectsChanged(fileHandler_->recentProjectList());
}

void TsMainWindow::fillRecentMenu(QMenu* menu, QSignalMapper* mapper, const QStringList& entries)
{
    if (!menu)
        return;
    // The mappings go first, while the old actions still exist; clear() then deletes those the
    // menu owns.
    for (QAction* old : menu->actions())
        mapper->removeMappings(old);
    menu->clear();
    menu->setEnabled(!entries.isEmpty());
    for (const QString& entry : entries) {
        QAction* a = menu->addAction(entry);
        connect(a, &QAction::triggered, mapper, qOverload<>(&QSignalMapper::map));
        // The mapper sends the string stored here, so the slot receives the full entry as its path
        // and needs no lookup in the menu.
        mapper->setMapping(a, entry);
    }
}

void TsMainWindow::recentFilesChanged(const QStringList& files)
{
    fillRecentMenu(recentFilesMenu_, recentFilesMapper_, files);
}

void TsMainWindow::recentProjectsChanged(const QStringList& projects)
{
    fillRecentMenu(recentProjectsMenu_, recentProjectsMapper_, projects);
}

void TsMainWindow::recentFileChosen(const QString& path)
{
    if (fileHandler_)
        fileHandler_->loadImage(path);
}

void TsMainWindow::recentProjectChosen(const QString& path)
{
    if (fileHandler_)
        fileHandler_->loadProject(path);
}

// ---- The first image ---------------------------------------------------------------------

void TsMainWindow::handOverFirstImage()
{
    // In the two modes driven from outside, the application object already holds the images and
    // they are passed on directly. An interactive run opens a path from the command line instead,
    // and any other mode starts empty.
    const int mode = runmode::current();
    if (mode == runmode::GpCommandLine || mode == runmode::XmlControlFile) {
        if (TsApp* app = TsApp::instance())
            handOverImages(app->inputImage(), app->outputImage());
    } else if (mode == runmode::Interactive) {
        const QStringList arguments = QCoreApplication::arguments();
        // The first argument is the program itself, so a file was given only if there are at least
        // two. Further arguments are not read here.
        if (arguments.size() > 1) {
            const QString path = arguments.at(1);
            // A zero timer delays the open until the event loop runs. With the window as its
            // context, the call is dropped if the window is destroyed first.
            QTimer::singleShot(0, this, [this, path] { openFirstFile(path, kFirstFileExposeTries); });
        }
    }
}

// From the event loop, once the window is on screen: the "Loading Image" text is painted
// before the read blocks, and a close that came first wins (the window is gone, or closing).
void TsMainWindow::openFirstFile(const QString& path, int triesLeft)
{
    // Tested on every try, since the user may ask to close the window between two of them.
    if (isClosing())
        return;
    const QWindow* handle = windowHandle();
    // A visible window without a native handle counts as not yet exposed, and a hidden one is not
    // waited for. Starting at 25, triesLeft falls by one every 20 ms; at 0 the file is opened even
    // if the window has still not been exposed.
    if (isVisible() && !(handle && handle->isExposed()) && triesLeft > 0) {
        QTimer::singleShot(kFirstFileExposeStepMs, this, [this, path, triesLeft] { openFirstFile(path, triesLeft - 1); });
        return;
    }
    openFile(path);
}

void TsMainWindow::handOverImages(TsSourceImage* input, TsSourceImage* output)
{
    // Without an input image nothing is handed over, even if there is an output image. The output
    // may be null and is passed on as it is.
    if (input)
        fileHandler_->setSourceImage(input, output);
}

void TsMainWindow::openFile(const QString& path)
{
    fileHandler_->loadFile(path);
}

// ---- The image shown -----------------------------------------------------------------------

void TsMainWindow::imageChangedSlot(const TsSourceImage* image)
{
    // Losing the image puts the neutral tool back, so that no tool stays active with nothing to
    // work on. The comparison avoids installing it again when it is already current.
    if (image)
        showWelcomeTip();
    else if (noTool_ && KwTool::currentTool() != noTool_)
        installTool(noTool_);
    updateImageActions(image);
}

// Brings the title and the image-dependent actions in line with the image, where null means that
// none is open. It goes through setEnabledIfExists, so ids absent from this run and actions
// without a target need no special care here.
void TsMainWindow::updateImageActions(const TsSourceImage* image)
{
    setWindowTitleSlot();
    const bool has = image != nullptr;
    setEnabledIfExists(OpenAction, true);
    setEnabledIfExists(LoadProjectAction, true);
    for (ActionId id : {CloseAction, SaveAction, SaveAsAction, ZoomInAction, ZoomOutAction, FitOnScreenAction,
             ActualPixelsAction, AutoFillKeepAction, AutoFillDeleteAction, SaveProjectAction, SaveProjectAsAction,
             ShowEdgesAction})
        setEnabledIfExists(id, has);
    if (viewOptions_)
        viewOptions_->setShowVectorEdgesEnabled(has);
    // The check mark follows the image too: edges are switched on with each image shown and off
    // when there is none, whatever the user had chosen before.
    if (QAction* edges = actions_[ShowEdgesAction])
        edges->setChecked(has);
    // Depends on the project path and not on the image, so an image opened without a project
    // leaves Revert disabled.
    setEnabledIfExists(RevertProjectAction, hasCurrentProject());
    // An empty recent menu stays disabled, the same rule that fillRecentMenu applies when it
    // rebuilds the list.
    if (recentFilesMenu_)
        recentFilesMenu_->setEnabled(!recentFilesMenu_->isEmpty());
    if (recentProjectsMenu_)
        recentProjectsMenu_->setEnabled(!recentProjectsMenu_->isEmpty());
}

void TsMainWindow::setWindowTitleSlot()
{
    const KwModel* model = KwModel::instance();
    const TsSourceImage* image = model->sourceImage();
    if (!image) {
        setWindowTitle(QStringLiteral("%1").arg(productName()));
        return;
    }
    const QImage& display = image->displayImage();
    // For a file cat.png with an 800 by 600 display image and a divisor of 2, the part after the
    // product name reads "cat.png (800 x 600) @ 1:2". The folder is left out of the title.
    setWindowTitle(QStringLiteral("%1: %2 (%3 x %4) @ 1:%5")
                       .arg(productName(), QFileInfo(image->fileName()).fileName())
                       .arg(display.width())
                       .arg(display.height())
                       .arg(model->resolutionDivisor()));
}

void TsMainWindow::showWelcomeTip()
{
    TipWindow::showText(mainwindowhelp::welcome());
}

// ---- Saved changes -------------------------------------------------------------------------

bool TsMainWindow::hasCurrentProject() const
{
    return fileHandler_ && !fileHandler_->projectPath().isEmpty();
}

// Tells confirmDiscardChanges whether the present state is already in a file. Outside interactive
// runs, or without a file handler or engine, the answer is no, so the question is not skipped on
// this ground.
bool TsMainWindow::changesSaved() const
{
    if (runmode::current() != runmode::Interactive || !fileHandler_ || !thread_)
        return false;
    const int now = thread_->changeCount();
    // Either file is enough, but its count must match exactly. With the change count at 7, a
    // cut-out saved at 7 and a project saved at 5 count as saved; one more change makes it 8 and
    // neither matches.
    return now == fileHandler_->cutoutSavedAtChange() || now == fileHandler_->projectSavedAtChange();
}

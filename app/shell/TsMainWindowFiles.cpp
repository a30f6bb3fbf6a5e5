// The main window's side of the file handler: its creation, the drops, the recent menus,
// the first image and the saved-change counts of the discard question.

#include "shell/TsMainWindow.h"

#include "canvas/DragDropReceiver.h"
#include "engine/SorvaneThread.h"
#include "model/FileHandler.h"
#include "support/RunMode.h"

#include <QSignalMapper>

void TsMainWindow::createFileHandler()
{
    fileHandler_ = new FileHandler(this);
    fileHandler_->setDiscardCheck([this](const QString& title) { return confirmDiscardChanges(title); });
    dropReceiver_ = new DragDropReceiver;
    connect(dropReceiver_, &DragDropReceiver::droppedFilename, fileHandler_, &FileHandler::loadFile);
    connect(dropReceiver_, &DragDropReceiver::droppedImage, fileHandler_,
        qOverload<const QImage&>(&FileHandler::loadImage));
    recentFilesMapper_ = new QSignalMapper(this);
    recentProjectsMapper_ = new QSignalMapper(this);
}

void TsMainWindow::connectFileHandlerLists()
{
    connect(fileHandler_, &FileHandler::recentFilesChanged, this, &TsMainWindow::recentFilesChanged);
    connect(fileHandler_, &FileHandler::recentProjectsChanged, this, &TsMainWindow::recentProjectsChanged);
    recentFilesChanged(fileHandler_->recentFileList());
    recentProjectsChanged(fileHandler_->recentProjectList());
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

void TsMainWindow::handOverImages(TsSourceImage* input, TsSourceImage* output)
{
    if (input)
        fileHandler_->setSourceImage(input, output);
}

void TsMainWindow::openFile(const QString& path)
{
    fileHandler_->loadFile(path);
}

bool TsMainWindow::hasCurrentProject() const
{
    return fileHandler_ && !fileHandler_->projectPath().isEmpty();
}

bool TsMainWindow::changesSaved() const
{
    if (runmode::current() != runmode::Interactive || !fileHandler_ || !thread_)
        return false;
    const int now = thread_->changeCount();
    return now == fileHandler_->cutoutSavedAtChange() || now == fileHandler_->projectSavedAtChange();
}

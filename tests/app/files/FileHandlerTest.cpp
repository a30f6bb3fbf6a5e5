// The file handler against the fake engine: what reaches the document and what is left alone,
// the recent lists, the question before every load and close, and the cut-out, trimap and
// flattened exports with their dialogs and boxes.

#include "support/AppTestSupport.h"
#include "support/FakeSorvane.h"
#include "support/LogCapture.h"
#include "support/RefusedFiles.h"
#include "support/ScriptedFileDialogs.h"

#include "imagefiles/RawImageFiles.h"
#include "project/ProjectFixture.h"
#include "settings/SettingsTestSupport.h"

#include "engine/SorvaneThread.h"
#include "io/CutoutFileNames.h"
#include "model/FileHandler.h"
#include "model/KwModel.h"
#include "model/KwStatusArray.h"
#include "model/SvCmdUndoRedo.h"
#include "support/RunMode.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using settingstest::ScriptedPrompter;

const Prompter::Answer kOk{QMessageBox::Ok, false};

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FileHandlerTest : public ::testing::Test {
protected:
    FileHandlerTest()
    {
        handler.setDiscardCheck([this](const QString& title) {
            questions << title;
            return mayDiscard;
        });
    }
    ~FileHandlerTest() override
    {
        runmode::set(runmode::Interactive);
        model.closeImage();
        waitForIdle(thread, 5000);
    }

    /// An 8-bit PNG of the ramp image, in the test's folder.
    QString writeImage(const QString& name, QSize size = {40, 30})
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(rampImage(size.width(), size.height()).save(path, "PNG"));
        return path;
    }

    /// Loads a file as image, its session open.
    void open(const QString& path)
    {
        ASSERT_TRUE(handler.loadImage(path));
        ASSERT_TRUE(waitForIdle(thread, 5000));
        ASSERT_NE(model.sourceImage(), nullptr);
    }

    QString canonical(const QString& path) const
    {
        return QDir::toNativeSeparators(QFileInfo(path).canonicalFilePath());
    }

    static bool clearStore()
    {
        QSettings().clear();
        return true;
    }

    bool cleared = clearStore(); // before the handler reads its lists
    FakeSorvane fake;
    KwModel model;
    SorvaneThread thread;
    QTemporaryDir dir;
    QWidget window;
    FileHandler handler{&window};
    ScriptedPrompter prompter;
    ScriptedFileDialogs dialogs;
    QStringList questions;
    bool mayDiscard = true;
};

// The same file twice keeps one entry on top, a sixth pushes the oldest out; missing files
// and the file already on top change nothing; a link is stored as its target; the stored
// list is what the next handler starts from.
TEST_F(FileHandlerTest, RecentFilesKeepFiveDistinctCanonicalEntries)
{
    QSignalSpy changed(&handler, &FileHandler::recentFilesChanged);
    const QString first = writeImage("first.png");
    open(first);
    open(first);
    EXPECT_EQ(handler.recentFileList(), QStringList{canonical(first)});
    EXPECT_EQ(changed.count(), 1) << "the file already on top is not announced again";

    QStringList names;
    for (const char* name : {"b.png", "c.png", "d.png", "e.png", "f.png"}) {
        names.prepend(canonical(writeImage(name)));
        handler.addRecentFile(dir.filePath(name));
    }
    EXPECT_EQ(handler.recentFileList(), names) << "first.png went out";

    const QString link = dir.filePath("link.png");
    ASSERT_TRUE(QFile::link(dir.filePath("c.png"), link));
    handler.addRecentFile(link);
    handler.addRecentFile(dir.filePath("missing.png"));
    handler.addRecentFile(QString());
    handler.addRecentFile(dir.path()); // a folder is no file
    names.move(names.indexOf(canonical(dir.filePath("c.png"))), 0);
    EXPECT_EQ(handler.recentFileList(), names);
    EXPECT_EQ(changed.count(), 7);
    EXPECT_EQ(changed.takeLast().at(0).toStringList(), names);

    FileHandler next(nullptr);
    EXPECT_EQ(next.recentFileList(), names);
    EXPECT_TRUE(next.recentProjectList().isEmpty());
    EXPECT_EQ(QSettings().value("FileHandling/RecentFiles").toStringList(), names);
}

// A file or image for the document reaches it only through a question; so do both ways of
// closing. Refused, nothing else happens: no dialog, no file read, the image kept.
TEST_F(FileHandlerTest, EveryLoadAndCloseAsksFirst)
{
    const QString kept = writeImage("kept.png");
    const QString other = writeImage("other.png");
    open(kept);
    ASSERT_TRUE(questions.isEmpty()) << "loadImage(path) asks nothing: its callers did";
    TsSourceImage* image = model.sourceImage();

    mayDiscard = false;
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"fileOpenSlot", [&] { handler.fileOpenSlot(); }},
        {"cutoutNewSlot", [&] { handler.cutoutNewSlot(); }},
        {"cutoutRecentSlot", [&] { handler.cutoutRecentSlot(other); }},
        {"loadFile", [&] { handler.loadFile(other); }},
        {"loadImage(QImage)", [&] { handler.loadImage(rampImage(8, 8)); }},
        {"screenGrabSlot", [&] { handler.screenGrabSlot(); }},
        {"fileCloseSlot", [&] { handler.fileCloseSlot(); }},
        {"cutoutDiscardSlot", [&] { handler.cutoutDiscardSlot(); }},
    };
    for (const auto& [name, action] : actions) {
        SCOPED_TRACE(name);
        questions.clear();
        action();
        ASSERT_TRUE(waitForIdle(thread, 5000));
        EXPECT_EQ(questions, QStringList{"Unsaved changes"});
        EXPECT_EQ(model.sourceImage(), image);
    }
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_EQ(handler.recentFileList(), QStringList{canonical(kept)});

    mayDiscard = true;
    handler.fileCloseSlot();
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_EQ(model.sourceImage(), nullptr);
    EXPECT_TRUE(handler.projectPath().isEmpty());
}

// The open dialog starts in the home folder, then in the folder of the last image; its
// filter lists the toolkit's formats, always ends with the TIFF patterns and offers every
// file second. The name chosen is loaded.
TEST_F(FileHandlerTest, OpenDialogFilterFolderAndChoice)
{
    const QString path = writeImage("pick.png");
    dialogs.answers = {{path, {}}, {QString(), {}}};
    handler.fileOpenSlot();
    ASSERT_TRUE(waitForIdle(thread, 5000));
    ASSERT_NE(model.sourceImage(), nullptr);
    EXPECT_EQ(model.sourceImage()->fileName(), path);

    handler.fileOpenSlot(); // cancelled
    ASSERT_EQ(dialogs.requests.size(), 2u);
    const FileDialogs::Request first = dialogs.requests[0];
    EXPECT_EQ(first.kind, FileDialogs::Request::Open);
    EXPECT_EQ(first.parent, &window);
    EXPECT_EQ(first.title, "Open");
    EXPECT_EQ(first.start, QDir::homePath());
    const QStringList filters = first.filter.split(";;");
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters[0].startsWith("Images (*.")) << filters[0].toStdString();
    EXPECT_TRUE(filters[0].contains("*.png ")) << filters[0].toStdString();
    EXPECT_TRUE(filters[0].endsWith(" *.tif *.tiff)")) << filters[0].toStdString();
    EXPECT_EQ(filters[1], "All files (*)");
    EXPECT_EQ(dialogs.requests[1].start, dir.path());
    EXPECT_EQ(model.sourceImage()->fileName(), path) << "a cancelled dialog loads nothing";

    handler.loadImage(rampImage(8, 8)); // dropped: no folder of its own
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_EQ(model.sourceImage()->fileName(), "*QImage*");
    EXPECT_EQ(handler.lastImageDir(), dir.path()) << "the last real folder stays";

    handler.setLastImageDir("pictures/holiday.png");
    EXPECT_EQ(handler.lastImageDir(), "pictures") << "relative names stay relative";

    // The plain question for a name: the same dialog for any parent; the folder is kept.
    QTemporaryDir elsewhere;
    dialogs.answers = {{elsewhere.filePath("x.png"), {}}};
    EXPECT_EQ(handler.askImageFilename(), elsewhere.filePath("x.png"));
    EXPECT_EQ(dialogs.requests.back().parent, nullptr);
    EXPECT_EQ(dialogs.requests.back().filter, first.filter);
    EXPECT_EQ(dialogs.requests.back().start, "pictures");
    EXPECT_EQ(handler.lastImageDir(), elsewhere.path());
}

// What the document is not given: an unreadable file (after the reader's box), no image or an
// invalid one, an image named as a project (the project reader's warning, the project path left
// empty), and images in the runs that bring their own. "a.QRLP" is an image: only "qrlp"
// exactly names a project.
TEST_F(FileHandlerTest, WhatReachesTheDocumentAndWhatIsLeftAlone)
{
    const QString kept = writeImage("kept.png");
    open(kept);
    TsSourceImage* image = model.sourceImage();
    const QString garbage = dir.filePath("garbage.png");
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image");
    }
    prompter.messageAnswers = {kOk, kOk};
    EXPECT_FALSE(handler.loadImage(garbage));
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.startsWith("Sorry - could not open file " + garbage));
    EXPECT_FALSE(handler.setSourceImage(nullptr));
    TsSourceImage invalid{QImage()};
    EXPECT_FALSE(handler.setSourceImage(&invalid));

    const QString project = writeImage("a.qrlp");
    handler.loadFile(project);
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(prompter.messages[1].text, "File is not of the correct format \n" + project);
    EXPECT_TRUE(handler.projectPath().isEmpty());
    EXPECT_TRUE(handler.recentProjectList().isEmpty());

    const QString png = writeImage("b.png");
    for (int mode : {runmode::PlugIn, runmode::GpCommandLine, runmode::XmlControlFile}) {
        runmode::set(mode);
        handler.loadFile(png);
    }
    // A run keeps its own image: one loaded by name over it is refused and freed.
    runmode::set(runmode::PlugIn);
    EXPECT_FALSE(handler.loadImage(png));
    runmode::set(runmode::Interactive);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_EQ(model.sourceImage(), image);
    EXPECT_EQ(handler.recentFileList(), QStringList{canonical(kept)});

    const QString upper = writeImage("a.QRLP");
    handler.loadFile(upper);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    ASSERT_NE(model.sourceImage(), nullptr);
    EXPECT_EQ(model.sourceImage()->fileName(), upper);
    EXPECT_EQ(prompter.messages.size(), 2u);
}

// Dropped or named files that are no regular files are refused with the reason, at once,
// without opening them (a pipe's open would block for ever, a link to /dev/zero read for
// ever): images and projects alike, and the open document stays as it was.
TEST_F(FileHandlerTest, SpecialFilesAreRefusedAndTheDocumentKept)
{
    const QString kept = writeImage("kept.png");
    open(kept);
    TsSourceImage* image = model.sourceImage();
    refusedfiles::Fifo imagePipe(dir.filePath("pipe.png"));
    refusedfiles::Fifo projectPipe(dir.filePath("pipe.qrlp"));
    ASSERT_TRUE(imagePipe.made() && projectPipe.made());
    const QString zeros = dir.filePath("zeros.qrlp");
    ASSERT_TRUE(QFile::link("/dev/zero", zeros));

    struct Case {
        QString path;
        QString text;
    };
    const QString pipe = "It is not a regular file but a pipe, so it was not opened.";
    const Case cases[] = {
        {dir.filePath("pipe.png"), "Sorry - could not open file " + dir.filePath("pipe.png") + "\n\n" + pipe},
        {dir.filePath("pipe.qrlp"), "Could not open file\n" + dir.filePath("pipe.qrlp") + "\n\n" + pipe},
        {zeros, "Could not open file\n" + zeros + "\n\nIt is not a regular file but a device, so it was not opened."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        prompter.messageAnswers = {kOk};
        handler.loadFile(c.path); // as a drop does
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_TRUE(prompter.messages[0].text.startsWith(c.text)) << prompter.messages[0].text.toStdString();
        prompter.messages.clear();
        ASSERT_TRUE(waitForIdle(thread, 5000));
        EXPECT_EQ(model.sourceImage(), image);
        EXPECT_TRUE(handler.projectPath().isEmpty());
    }
    EXPECT_FALSE(imagePipe.rescued() || projectPipe.rescued()) << "an open blocked on a pipe";
    EXPECT_EQ(handler.recentFileList(), QStringList{canonical(kept)});
    EXPECT_TRUE(handler.recentProjectList().isEmpty());
}

// Save As proposes the image's name in the last folder and adds the suffix; "Save Project"
// then writes there without a dialog; loading through the dialog and reverting ask first and
// make the project the current one; "&Close" forgets it. Each save and load counts as saved.
TEST_F(FileHandlerTest, ProjectsSaveLoadRevertAndClose)
{
    handler.projectSaveAsSlot();
    EXPECT_TRUE(dialogs.requests.empty()) << "nothing to save without an image";
    handler.projectRevertSlot();
    EXPECT_TRUE(questions.isEmpty()) << "no project to revert to: nothing asked";

    open(writeImage("holiday.beach.png"));
    const QString filter = "Tessaro Project (*.qrlp)";
    dialogs.answers = {{dir.filePath("trip"), filter}};
    handler.projectSaveSlot(); // no project yet: Save As
    ASSERT_TRUE(waitForIdle(thread, 5000)); // the file is written in its turn
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title, "Save Project");
    EXPECT_EQ(dialogs.requests[0].start, dir.filePath("holiday.beach.qrlp"));
    EXPECT_EQ(dialogs.requests[0].filter, filter);
    const QString project = dir.filePath("trip.qrlp");
    EXPECT_EQ(handler.projectPath(), project);
    EXPECT_EQ(contents(project).left(4), QByteArray("\x08\xE1\x16\x02", 4));
    EXPECT_EQ(handler.recentProjectList(), QStringList{canonical(project)});
    EXPECT_EQ(handler.projectSavedAtChange(), thread.changeCount());

    QFile::resize(project, 3);
    handler.projectSaveSlot();
    ASSERT_TRUE(waitForIdle(thread, 5000)); // the file is written in its turn
    EXPECT_GT(QFileInfo(project).size(), 3) << "written again, no dialog";
    EXPECT_EQ(dialogs.requests.size(), 1u);

    open(writeImage("other.png"));
    EXPECT_TRUE(handler.projectPath().isEmpty()) << "a new image has no project";
    questions.clear();
    dialogs.answers = {{project, {}}};
    handler.projectLoadSlot();
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_EQ(questions, QStringList{"Unsaved changes"});
    EXPECT_EQ(dialogs.requests.back().title, "Load Project");
    EXPECT_EQ(dialogs.requests.back().filter, filter);
    ASSERT_NE(model.sourceImage(), nullptr);
    EXPECT_EQ(model.sourceImage()->fileName(), dir.filePath("holiday.beach.png")) << "the project's image";
    EXPECT_EQ(handler.projectPath(), project);
    EXPECT_EQ(handler.projectSavedAtChange(), thread.changeCount());

    // A file that does not load leaves the current project, so "Save Project" never writes
    // the document over it.
    QFile broken(dir.filePath("broken.qrlp"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray("\x08\xE1\x16\x02\0\0\0\x0B", 8));
    broken.close();
    prompter.messageAnswers = {kOk};
    handler.loadFile(broken.fileName());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(handler.projectPath(), project);
    EXPECT_EQ(QFileInfo(broken.fileName()).size(), 8);

    questions.clear();
    mayDiscard = false;
    handler.projectRevertSlot();
    EXPECT_EQ(questions, QStringList{"Reverting project..."});
    mayDiscard = true;
    handler.fileCloseSlot();
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_TRUE(handler.projectPath().isEmpty());
    EXPECT_EQ(model.sourceImage(), nullptr);
}

class CutoutSaveTest : public FileHandlerTest {
protected:
    void SetUp() override
    {
        open(writeImage("holiday.beach.png"));
        // A change, so the saved-at count is not the count at start by chance.
        thread.submit(new SvCmdUndo(&model));
        ASSERT_TRUE(waitForIdle(thread, 5000));
        ASSERT_GT(thread.changeCount(), 0);
        const QStringList filters = exportFileFilters().split(";;");
        png = filters[0];
        tif = filters[1];
    }

    QString png, tif;
};

// Save As: the default name and filters, the suffix deciding the format, the warning for
// another suffix, the question for a changed name that exists, and "&Save" writing again
// without a dialog.
TEST_F(CutoutSaveTest, SaveAsChoosesNameAndFormatThenSaveRepeatsIt)
{
    dialogs.answers = {{dir.filePath("result"), tif}};
    handler.fileSaveSlot(); // no name yet: Save As
    ASSERT_TRUE(waitForIdle(thread, 5000)); // the file is written in its turn
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, FileDialogs::Request::Save);
    EXPECT_EQ(dialogs.requests[0].title, "Save As");
    EXPECT_EQ(dialogs.requests[0].start, dir.filePath("holiday.beachCutout"));
    EXPECT_EQ(dialogs.requests[0].filter, exportFileFilters());
    EXPECT_EQ(dialogs.requests[0].parent, &window);
    const QString tiff = dir.filePath("result.tif");
    const std::optional<rawfiles::RawImage> written = rawfiles::readTiffFile(tiff);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->depth, 8);
    EXPECT_EQ(written->channels, 4);
    EXPECT_EQ(handler.cutoutFileName(), tiff);
    EXPECT_EQ(handler.exportType(), 1);
    EXPECT_EQ(handler.cutoutSavedAtChange(), thread.changeCount());

    // Another suffix: the warning names both files, then PNG beside it.
    prompter.messageAnswers = {kOk};
    dialogs.answers = {{dir.filePath("result.jpg"), tif}};
    handler.fileSaveAsSlot();
    ASSERT_TRUE(waitForIdle(thread, 5000)); // the file is written in its turn
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].title, "Save As");
    EXPECT_TRUE(
        prompter.messages[0].text.contains("result.jpg</font> will be replaced by <font color=blue>result.png"));
    const QString pngName = dir.filePath("result.png");
    EXPECT_TRUE(rawfiles::readPngFile(pngName).has_value());
    EXPECT_EQ(handler.exportType(), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("result.jpg")));

    // The same again: result.png now exists and was never shown in the dialog, so it is asked
    // about; Cancel writes nothing and keeps the earlier choice.
    const QByteArray before = contents(pngName);
    QFile::resize(pngName, 10);
    prompter.messageAnswers = {kOk, {QMessageBox::Cancel, false}};
    dialogs.answers = {{dir.filePath("result.jpg"), png}};
    EXPECT_FALSE(handler.askCutoutFileName(dir.filePath("x")));
    ASSERT_EQ(prompter.messages.size(), 3u);
    EXPECT_TRUE(prompter.messages[2].text.contains("result.png")) << prompter.messages[2].text.toStdString();
    EXPECT_EQ(QFileInfo(pngName).size(), 10) << "nothing written";
    EXPECT_EQ(handler.cutoutFileName(), pngName);

    // "&Save" writes the chosen file again, no dialog.
    handler.fileSaveSlot();
    ASSERT_TRUE(waitForIdle(thread, 5000)); // the file is written in its turn
    EXPECT_EQ(contents(pngName), before);
    EXPECT_EQ(dialogs.requests.size(), 3u);

    // "result.TIFF" under the PNG filter: TIFF data, no warning.
    dialogs.answers = {{dir.filePath("result.TIFF"), png}};
    handler.fileSaveAsSlot();
    ASSERT_TRUE(waitForIdle(thread, 5000)); // the file is written in its turn
    EXPECT_TRUE(rawfiles::readTiffFile(dir.filePath("result.TIFF")).has_value());
    EXPECT_EQ(prompter.messages.size(), 3u);

    // A new image forgets the name, not the format.
    open(writeImage("next.png"));
    EXPECT_TRUE(handler.cutoutFileName().isEmpty());
    EXPECT_EQ(handler.exportType(), 1);
}

// A cancelled dialog changes nothing; a failed write shows the message, keeps the name that
// failed and the last saved count, so the cut-out still counts as unsaved.
TEST_F(CutoutSaveTest, CancelChangesNothingAndFailureKeepsTheCutoutUnsaved)
{
    dialogs.answers = {{QString(), tif}};
    handler.fileSaveAsSlot();
    ASSERT_TRUE(waitForIdle(thread, 5000)); // the file is written in its turn
    EXPECT_TRUE(handler.cutoutFileName().isEmpty());
    EXPECT_EQ(handler.exportType(), 0);
    EXPECT_EQ(handler.cutoutSavedAtChange(), 0);

    const QString folder = dir.filePath("taken.tif");
    ASSERT_TRUE(QDir().mkdir(folder));
    prompter.messageAnswers = {kOk};
    dialogs.answers = {{folder, png}};
    handler.fileSaveAsSlot();
    ASSERT_TRUE(waitForIdle(thread, 5000)); // the file is written in its turn
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].title, "Tessaro 3");
    EXPECT_EQ(prompter.messages[0].text, "Could not save cut-out to file\n" + folder + "\n\nFilename refers to a directory");
    EXPECT_EQ(handler.cutoutFileName(), folder);
    EXPECT_EQ(handler.cutoutSavedAtChange(), 0);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// The engine dies under a command while a cut-out save and the end of the closed image's
// session wait: the save writes the image it was asked for, whichever of the two goes first.
TEST_F(CutoutSaveTest, ASaveWaitingWhenTheEngineDiesWritesItsImage)
{
    const QString before = dir.filePath("before.png");
    dialogs.answers = {{before, png}};
    handler.fileSaveAsSlot(); // the engine idle: its turn comes at once
    ASSERT_TRUE(waitForIdle(thread, 5000)); // the file is written in its turn
    ASSERT_TRUE(QFile::exists(before));
    fake.hold("SvUndo");
    fake.scriptResults("SvUndo", {SvResult::LibraryDead});
    thread.submit(new SvCmdUndo(&model));
    ASSERT_TRUE(fake.waitUntilHeld());
    const QString waiting = dir.filePath("waiting.png");
    dialogs.answers = {{waiting, png}};
    handler.fileSaveAsSlot();
    model.closeImage(); // the images go with the end of the session, queued after the save
    fake.release();
    ASSERT_TRUE(waitForIdle(thread, 5000));
    ASSERT_TRUE(thread.isLibraryDead());
    EXPECT_EQ(contents(waiting), contents(before));
}

// The save's own share of the working image keeps it while the save waits: here the end of
// the closed image's session cannot even be queued (the engine thread is closed for the
// switch to a new resolution), so that command and the document's shares go at once.
TEST_F(CutoutSaveTest, AWaitingSaveKeepsItsImageWhenTheSessionsEndIsDroppedAtOnce)
{
    const QString before = dir.filePath("before.png");
    dialogs.answers = {{before, png}};
    handler.fileSaveAsSlot();
    ASSERT_TRUE(waitForIdle(thread, 5000));
    fake.hold("SvUndo");
    thread.submit(new SvCmdUndo(&model));
    ASSERT_TRUE(fake.waitUntilHeld());
    const QString waiting = dir.filePath("waiting.png");
    dialogs.answers = {{waiting, png}};
    handler.fileSaveAsSlot();
    model.changeResolution(2); // no marks: no question; the thread closes until the queue drains
    ASSERT_FALSE(thread.isOpen());
    const std::weak_ptr<TsSourceImage> working = model.sharedWorkingImage();
    model.closeImage();
    EXPECT_FALSE(working.expired()) << "the waiting save holds its image";
    fake.release();
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_TRUE(working.expired()) << "and lets it go once written";
    EXPECT_EQ(contents(waiting), contents(before));
}

// The trimap of the overlay at workspace size beside the image: Keep white, Delete black,
// Keep and Protected grey; the box says where.
TEST_F(CutoutSaveTest, TrimapAtWorkspaceSizeBesideTheImage)
{
    model.changeResolution(2);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    SvImage* status = model.statusImage();
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(QSize(status->width, status->height), QSize(20, 15));
    auto* bytes = static_cast<unsigned char*>(status->data);
    bytes[0] = SvPixelStatus::Keep;
    bytes[1] = SvPixelStatus::Delete;
    bytes[2] = SvPixelStatus::Keep | SvPixelStatus::Protected;
    model.statusArray()->statusImageUpdated();

    prompter.messageAnswers = {kOk};
    handler.saveTrimapSlot();
    ASSERT_TRUE(waitForIdle(thread, 5000)); // the file is written in its turn
    const QString name = dir.filePath("holiday.beach_trimap.png");
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].title, "Save Trimap");
    EXPECT_EQ(prompter.messages[0].text, "Save trimap to\n" + name + "\n\nOK");
    const QImage trimap(name);
    ASSERT_EQ(trimap.size(), QSize(20, 15));
    EXPECT_EQ(qGray(trimap.pixel(0, 0)), 255);
    EXPECT_EQ(qGray(trimap.pixel(1, 0)), 0);
    EXPECT_EQ(qGray(trimap.pixel(2, 0)), 128);
}

// A project stores the path its image once had: a folder on another machine, or one the
// user never chose here. The trimap of a document loaded from a project goes beside the
// project file, which the user did choose; nothing is written where the stored path points.
TEST_F(FileHandlerTest, TheTrimapOfALoadedProjectGoesBesideTheProjectFile)
{
    const QString unchosen = dir.filePath("unchosen");
    const QString projects = dir.filePath("projects");
    ASSERT_TRUE(QDir().mkdir(unchosen) && QDir().mkdir(projects));
    projecttest::FixtureOptions options;
    options.fileName = unchosen + "/holiday.png";
    options.targetList = Qt4Bytes().list(0).data;
    const QString project = projects + "/work.qrlp";
    {
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(projecttest::fixtureFile(options));
    }
    handler.loadProject(project);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    ASSERT_EQ(handler.projectPath(), project);
    ASSERT_EQ(model.sourceImage()->fileName(), options.fileName);

    prompter.messageAnswers = {kOk};
    handler.saveTrimapSlot();
    ASSERT_TRUE(waitForIdle(thread, 5000));
    const QString name = projects + "/holiday_trimap.png";
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Save trimap to\n" + name + "\n\nOK");
    EXPECT_EQ(QImage(name).size(), QSize(8, 6));
    EXPECT_TRUE(QDir(unchosen).isEmpty());

    // An image opened from its file keeps its trimap beside it.
    const QString image = writeImage("opened.png");
    open(image);
    prompter.messageAnswers = {kOk};
    handler.saveTrimapSlot();
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_TRUE(QFile::exists(dir.filePath("opened_trimap.png")));
}

// The flattened export: its dialog, the PNG suffix it adds, and a warning when it fails.
TEST_F(FileHandlerTest, FlattenedExportAddsThePngSuffixAndWarnsOnFailure)
{
    QImage clear(50, 50, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    dialogs.answers = {{dir.filePath("flat"), "Cutouts (*.png)"}};
    handler.exportCutout(clear, dir.filePath("holiday.beach.jpg"));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title, "Save cutout");
    EXPECT_EQ(dialogs.requests[0].start, dir.filePath("holiday.beachCutout"));
    EXPECT_EQ(dialogs.requests[0].filter, "Cutouts (*.png)");
    const QImage flat(dir.filePath("flat.png"), "PNG");
    ASSERT_EQ(flat.size(), QSize(50, 50));
    EXPECT_EQ(flat.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(flat.pixel(45, 5), qRgb(128, 128, 128));
    EXPECT_TRUE(prompter.messages.empty());

    const QString folder = dir.filePath("taken.png");
    ASSERT_TRUE(QDir().mkdir(folder));
    prompter.messageAnswers = {kOk};
    dialogs.answers = {{folder, "Cutouts (*.png)"}};
    LogCapture log;
    handler.exportCutout(clear);
    EXPECT_EQ(dialogs.requests[1].start, QDir::currentPath() + "/Cutout");
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Could not save cut-out to file\n" + folder + "\n\nFilename refers to a directory");
    EXPECT_EQ(log.linesWith("Could not save").join('\n'),
              "Could not save the flattened cut-out to " + folder + ": Filename refers to a directory");
}

} // namespace

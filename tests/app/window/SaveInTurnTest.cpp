// Saves and the revert of the working image asked for while a cut-out waits or runs: they
// wait their turn behind it, so the file and the window get the finished cut-out (or the
// photo back), and the document counts as saved only once the file holds it.

#include "WindowFixture.h"

#include "support/ScriptedFileDialogs.h"

#include "io/CutoutFileNames.h"
#include "model/ProjectFile.h"
#include "model/ProjectState.h"
#include "model/RectRegion.h"
#include "model/TsSourceImage.h"
#include "support/RunMode.h"

#include "io/BufferPng.h"
#include "io/CheckedWrites.h"

#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <optional>
#include <semaphore>
#include <thread>

namespace {

constexpr QPoint kOpaque{20, 20}; // opaque in the ramp image

class SaveInTurnTest : public WindowTest {
protected:
    void SetUp() override
    {
        makeWindow();
        openImage();
        markAnalysed();
        putStatus(SvPixelStatus::Keep, 4);
    }

    /// "Create Cu&t-Out" whose engine call is held: the fake writes alpha once released.
    void startHeldCutout(int alpha)
    {
        fake.writeCutouts(alpha);
        fake.hold("SvGenerateMask");
        window->generateMaskSlot();
        ASSERT_TRUE(fake.waitUntilHeld());
    }

    FileHandler& files() { return *window->fileHandler(); }

    ScriptedFileDialogs dialogs;
    QTemporaryDir dir;
};

// Holds the first checked file write (or, given the encoder's seam, the first encode of
// pixels) where it runs until released, and says on which thread it ran. A step on the
// window's thread is not held: it could never be let go.
struct HeldWrite {
    using Seam = void (*)(void (*)());
    static inline std::atomic<bool> entered{false};
    static inline std::atomic<std::thread::id> writer{};
    static inline std::binary_semaphore release{0};

    explicit HeldWrite(Seam seam = &setFileWriteHookForTesting) : seam_(seam)
    {
        entered = false;
        seam_(&hook);
    }
    ~HeldWrite()
    {
        if (entered && !released_ && writer.load() != std::this_thread::get_id())
            release.release(); // a test that failed before letting go
        seam_(nullptr);
    }
    static void hook()
    {
        if (entered)
            return;
        writer = std::this_thread::get_id();
        const bool windowsThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        entered = true;
        if (!windowsThread)
            release.acquire();
    }
    void letGo()
    {
        if (writer.load() != std::this_thread::get_id())
            release.release();
        released_ = true;
    }

private:
    Seam seam_;
    bool released_ = false;
};

int projectCutoutAlpha(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const projectfile::ProjectReading read = projectfile::readProject(file.readAll(), runmode::Interactive, nullptr);
    if (read.fault != projectfile::Fault::None || !read.state.working)
        return -2;
    return read.state.working->displayImage().pixelColor(kOpaque).alpha();
}

// An image's pixels at its own depth, row after row.
QByteArray pixelBytes(const TsSourceImage& image)
{
    QByteArray bytes;
    const auto append = [&bytes](const auto& view) {
        for (int y = 0; y < view.height; ++y)
            bytes.append(reinterpret_cast<const char*>(view.row(y)), qsizetype(view.width) * view.kPixelBytes);
    };
    if (image.depthMode() == TsSourceImage::Buffer16Pixels)
        append(image.view16());
    else
        append(image.view8());
    return bytes;
}

TEST_F(SaveInTurnTest, SaveRightAfterACutOutWritesTheCutOut)
{
    const QString cutout = dir.filePath("cut.png");
    const QString project = dir.filePath("doc.qrlp");
    const struct {
        const char* what;
        int alpha; // each case's cut-out differs from the one before
        std::function<void()> save;
        std::function<int()> savedAlpha;
    } cases[] = {
        {"Save As", 0,
         [&] {
             dialogs.answers = {{cutout, exportFileFilters().split(";;")[0]}};
             files().fileSaveAsSlot();
         },
         [&] { return QImage(cutout).pixelColor(kOpaque).alpha(); }},
        {"Save", 90, [&] { files().fileSaveSlot(); }, [&] { return QImage(cutout).pixelColor(kOpaque).alpha(); }},
        {"Save Project As", 160,
         [&] {
             dialogs.answers = {{project, {}}};
             files().projectSaveAsSlot();
         },
         [&] { return projectCutoutAlpha(project); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startHeldCutout(c.alpha);
        c.save();
        // Until the cut-out is in the file, closing warns.
        prompter.answers = {QMessageBox::Cancel};
        EXPECT_FALSE(window->confirmDiscardChanges("Unsaved changes"));
        EXPECT_TRUE(prompter.answers.empty()) << "the unsaved-changes question was asked";
        fake.release();
        ASSERT_TRUE(waitForIdle(thread()));
        EXPECT_EQ(c.savedAlpha(), c.alpha);
        EXPECT_EQ(model().workingImage()->displayImage().pixelColor(kOpaque).alpha(), c.alpha);
        prompter.messages.clear();
        EXPECT_TRUE(window->confirmDiscardChanges("Unsaved changes"));
        EXPECT_TRUE(prompter.messages.empty()) << "saved: nothing would be lost";
        EXPECT_EQ(app->exitCode(), 2);
    }
    EXPECT_EQ(files().recentProjectList().size(), 1);
}

TEST_F(SaveInTurnTest, RevertRightAfterACutOutGivesThePhotoBack)
{
    const QColor photo = model().sourceImage()->displayImage().pixelColor(kOpaque);
    startHeldCutout(0);
    window->revertSlot();
    fake.release();
    ASSERT_TRUE(waitForIdle(thread()));
    EXPECT_EQ(model().workingImage()->displayImage().pixelColor(kOpaque), photo);
}

// The engine dies under a command while a Save As and a Revert Mask asked after it wait:
// the save still writes the cut-out, not the photo the revert brings back.
TEST_F(SaveInTurnTest, ASaveAskedBeforeARevertWritesTheCutOutWhenTheEngineDies)
{
    fake.writeCutouts(0);
    window->generateMaskSlot();
    ASSERT_TRUE(waitForIdle(thread()));
    ASSERT_EQ(model().workingImage()->displayImage().pixelColor(kOpaque).alpha(), 0);
    fake.hold("SvUndo");
    fake.scriptResults("SvUndo", {SvResult::LibraryDead});
    window->undoSlot();
    ASSERT_TRUE(fake.waitUntilHeld());
    const QString cutout = dir.filePath("cut.png");
    dialogs.answers = {{cutout, exportFileFilters().split(";;")[0]}};
    files().fileSaveAsSlot();
    window->revertSlot();
    prompter.answers = {QMessageBox::Ok}; // "Internal Error"
    fake.release();
    ASSERT_TRUE(waitForIdle(thread()));
    ASSERT_TRUE(thread().isLibraryDead());
    EXPECT_EQ(QImage(cutout).pixelColor(kOpaque).alpha(), 0);
}

// Both saves asked for while a cut-out runs, then the image closed: the cut-out is written,
// and so is the project, as the document was when it was asked for (its Patch, the cut-out
// made before it), in every run mode. The question says the save still waits and keeps it.
TEST_F(SaveInTurnTest, SavesWaitingWhenTheImageClosesWriteTheDocumentAsAsked)
{
    for (const int mode : {TsApp::Interactive, TsApp::PlugIn, TsApp::XmlControlFile}) {
        SCOPED_TRACE(mode);
        if (mode != TsApp::Interactive) {
            closeForGood();
            makeWindow(mode);
            openImage();
            markAnalysed();
            putStatus(SvPixelStatus::Keep, 4);
        }
        auto* patch = new RectRegion(&model(), 4, 4);
        patch->rectangle().setCorner({20, 14});
        const QString cutout = dir.filePath(QStringLiteral("cut%1.png").arg(mode));
        const QString project = dir.filePath(QStringLiteral("doc%1.qrlp").arg(mode));
        startHeldCutout(0);
        dialogs.answers = {{cutout, exportFileFilters().split(";;")[0]}, {project, {}}};
        files().fileSaveAsSlot();
        files().projectSaveAsSlot();
        prompter.answers = {QMessageBox::Discard};
        files().fileCloseSlot();
        ASSERT_FALSE(prompter.messages.empty());
        EXPECT_TRUE(prompter.messages.back().text.contains("still waiting")) << prompter.messages.back().text.toStdString();
        EXPECT_TRUE(model().regions().isEmpty()) << "closed";
        fake.release();
        ASSERT_TRUE(waitForIdle(thread()));
        EXPECT_EQ(QImage(cutout).pixelColor(kOpaque).alpha(), 0);
        EXPECT_EQ(projectCutoutAlpha(project), 0);
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const projectfile::ProjectReading read = projectfile::readProject(file.readAll(), runmode::Interactive, nullptr);
        ASSERT_EQ(read.fault, projectfile::Fault::None);
        EXPECT_EQ(read.state.map.value("arrowTargetList").toList().size(), 1) << "the Patch asked for";
    }
}

// The file is written on the engine thread: while it is written the window answers and
// its status bar names the save; the save counts only once the file is whole.
TEST_F(SaveInTurnTest, AFileIsWrittenOffTheWindowsThreadWhileTheWindowAnswers)
{
    const QString cutout = dir.filePath("cut.png");
    const QString project = dir.filePath("doc.qrlp");
    const struct {
        const char* status;
        std::function<void()> save;
        std::function<int()> savedAt;
        std::function<bool()> whole;
    } cases[] = {
        {"Saving cut-out cut.png...",
         [&] {
             dialogs.answers = {{cutout, exportFileFilters().split(";;")[0]}};
             files().fileSaveAsSlot();
         },
         [&] { return files().cutoutSavedAtChange(); }, [&] { return !QImage(cutout).isNull(); }},
        {"Saving project doc.qrlp...",
         [&] {
             dialogs.answers = {{project, {}}};
             files().projectSaveAsSlot();
         },
         [&] { return files().projectSavedAtChange(); }, [&] { return projectCutoutAlpha(project) >= 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        HeldWrite held;
        const int before = c.savedAt();
        const int asked = thread().changeCount();
        c.save();
        ASSERT_TRUE(waitUntil([] { return HeldWrite::entered.load(); }));
        EXPECT_NE(HeldWrite::writer.load(), std::this_thread::get_id());
        EXPECT_EQ(window->statusBar()->currentMessage(), c.status);
        bool answered = false;
        QTimer::singleShot(0, window, [&answered] { answered = true; });
        EXPECT_TRUE(waitUntil([&answered] { return answered; })) << "the window's events wait for the write";
        EXPECT_EQ(c.savedAt(), before) << "counted before the file was written";
        held.letGo();
        ASSERT_TRUE(waitForIdle(thread()));
        EXPECT_TRUE(c.whole());
        EXPECT_EQ(c.savedAt(), asked);
    }
}

// A project's pixels are encoded where its file is written, off the window's thread, at
// either depth: the window paints and answers meanwhile, and the file holds the pixels.
TEST_F(SaveInTurnTest, AProjectsPixelsAreEncodedOffTheWindowsThread)
{
    const QString project = dir.filePath("doc.qrlp");
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16-bit buffer" : "toolkit image");
        if (wide) {
            const QImage ramp = rampImage(40, 30).convertToFormat(QImage::Format_RGBA64);
            ASSERT_TRUE(files().setSourceImage(new TsSourceImage(ramp)));
            ASSERT_TRUE(waitForIdle(thread()));
        }
        ASSERT_EQ(model().workingImage()->depthMode(), wide ? TsSourceImage::Buffer16Pixels : TsSourceImage::ToolkitPixels);
        HeldWrite held(&setBufferEncodeHookForTesting);
        dialogs.answers = {{project, {}}};
        files().projectSaveAsSlot();
        ASSERT_TRUE(waitUntil([] { return HeldWrite::entered.load(); }));
        EXPECT_NE(HeldWrite::writer.load(), std::this_thread::get_id()) << "encoded on the window's thread";
        EXPECT_EQ(window->statusBar()->currentMessage(), "Saving project doc.qrlp...");
        window->repaint(); // reads the display while the buffer is encoded
        bool answered = false;
        QTimer::singleShot(0, window, [&answered] { answered = true; });
        EXPECT_TRUE(waitUntil([&answered] { return answered; })) << "the window's events wait for the encode";
        held.letGo();
        ASSERT_TRUE(waitForIdle(thread()));
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const projectfile::ProjectReading read = projectfile::readProject(file.readAll(), runmode::Interactive, nullptr);
        ASSERT_EQ(read.fault, projectfile::Fault::None);
        ASSERT_TRUE(read.state.working && read.state.source);
        EXPECT_EQ(read.state.working->depthMode(), model().workingImage()->depthMode());
        EXPECT_EQ(pixelBytes(*read.state.working), pixelBytes(*model().workingImage()));
        EXPECT_EQ(pixelBytes(*read.state.source), pixelBytes(*model().sourceImage()));
    }
}

// Closing the window while a save is written, or while it waits behind a command, waits for
// the save: the file is whole, no temporary file is left, and the saved work closes without
// the unsaved-changes question.
TEST_F(SaveInTurnTest, ClosingWhileASaveRunsOrWaitsWaitsForTheWholeFile)
{
    for (const bool behindACommand : {false, true}) {
        SCOPED_TRACE(behindACommand ? "behind a cut-out" : "while written");
        if (!window) {
            makeWindow();
            openImage();
            markAnalysed();
            putStatus(SvPixelStatus::Keep, 4);
        }
        QTemporaryDir folder;
        const QString project = folder.filePath("doc.qrlp");
        std::optional<HeldWrite> held;
        if (behindACommand)
            startHeldCutout(0);
        else
            held.emplace();
        dialogs.answers = {{project, {}}};
        files().projectSaveAsSlot();
        if (held) {
            ASSERT_TRUE(waitUntil([] { return HeldWrite::entered.load(); }));
        }
        prompter.answers.clear();
        prompter.messages.clear();
        window->close();
        QTest::qWait(0);
        ASSERT_TRUE(window) << "the close waits for the save";
        held ? held->letGo() : fake.release();
        ASSERT_TRUE(waitUntil([this] { return window.isNull(); }, 60000));
        EXPECT_TRUE(prompter.messages.empty()) << "saved: nothing asked";
        EXPECT_EQ(app->exitCode(), 2);
        EXPECT_EQ(projectCutoutAlpha(project), behindACommand ? 0 : 255);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"doc.qrlp"});
        app.reset();
    }
}

} // namespace

// Closing the window: the unsaved-changes question, the exit codes it leaves, Save and
// Apply, and a close that has to wait for the engine.

#include "WindowFixture.h"

#include "model/SvCmdGenerateMask.h"
#include "support/FileDialogs.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

namespace {

class Closing : public WindowTest {
protected:
    void SetUp() override { SvCmdGenerateMask::resetLastCutoutChangeCount(); }
    // The files opened here stay out of the next tests' recent lists.
    void TearDown() override { QSettings().remove("FileHandling"); }
};

struct CloseCase {
    const char* name;
    int statuses;                        // mask classes put into the overlay (0: none)
    QMessageBox::StandardButton answer;  // NoButton: no question expected
    bool closes;
    int exitCode;
};

class CloseQuestion : public Closing, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseQuestion, AsksOnlyWithSomethingToLose)
{
    const CloseCase& c = GetParam();
    makeWindow();
    openImage();
    if (c.statuses)
        putStatus(std::uint8_t(c.statuses), 4);
    if (c.answer != QMessageBox::NoButton)
        prompter.answers.push_back(c.answer);
    app->setExitCode(-1);

    window->close();
    EXPECT_EQ(waitUntil([this] { return window.isNull(); }, c.closes ? 20000 : 100), c.closes);
    EXPECT_EQ(prompter.messages.size(), c.answer == QMessageBox::NoButton ? 0u : 1u);
    if (!prompter.messages.empty()) {
        EXPECT_EQ(prompter.messages[0].title, "Unsaved changes");
        EXPECT_EQ(prompter.messages[0].defaultButton, QMessageBox::Cancel);
    }
    if (c.closes) {
        EXPECT_EQ(app->exitCode(), c.exitCode);
        // The document went with the window: image closed, engine finished.
        EXPECT_EQ(model().sourceImage(), nullptr);
        EXPECT_FALSE(fake.calls("SvFinish").empty());
    } else {
        // Declined: window, image and engine untouched.
        EXPECT_TRUE(window->isEnabled());
        EXPECT_NE(model().sourceImage(), nullptr);
        EXPECT_TRUE(fake.calls("SvFinish").empty());
        EXPECT_TRUE(thread().isOpen());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CloseQuestion,
    ::testing::Values(CloseCase{"NothingToLose", 0, QMessageBox::NoButton, true, 2},
        CloseCase{"OnlyUnassigned", 1, QMessageBox::NoButton, true, 2},
        CloseCase{"KeepDiscarded", 2, QMessageBox::Discard, true, 1},
        CloseCase{"BlendDiscarded", 8, QMessageBox::Discard, true, 1},
        CloseCase{"KeepCancelled", 2, QMessageBox::Cancel, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Closing, SaveAndApplyRegeneratesOnlyAStaleCutout)
{
    for (bool upToDate : {false, true}) {
        SCOPED_TRACE(upToDate ? "cut-out up to date" : "cut-out stale");
        SvCmdGenerateMask::resetLastCutoutChangeCount();
        makeWindow(TsApp::XmlControlFile);
        openImage();
        markAnalysed();
        putStatus(2, 4);
        if (upToDate) {
            window->generateMaskSlot();
            ASSERT_TRUE(waitForIdle(thread()));
        }
        const size_t before = fake.calls("SvGenerateMask").size();
        app->setExitCode(-1);
        window->action(TsMainWindow::SaveAndApplyAction)->trigger();
        ASSERT_TRUE(waitUntil([this] { return window.isNull(); }));
        EXPECT_EQ(app->exitCode(), 0);
        EXPECT_TRUE(prompter.messages.empty());
        EXPECT_EQ(fake.calls("SvGenerateMask").size() - before, upToDate ? 0u : 1u);
        closeForGood();
    }
}

TEST_F(Closing, SaveAndApplyWhoseCutoutFailsAppliesNothing)
{
    makeWindow(TsApp::XmlControlFile);
    openImage();
    markAnalysed();
    putStatus(2, 4);
    fake.scriptResults("SvGenerateMask", {3}); // out of memory, rolled back
    window->action(TsMainWindow::SaveAndApplyAction)->trigger();
    ASSERT_TRUE(waitUntil([this] { return window.isNull(); }));
    EXPECT_EQ(fake.calls("SvGenerateMask").size(), 1u);
    EXPECT_EQ(app->exitCode(), 1) << "a failed cut-out must not be applied";
    EXPECT_EQ(app->notKept(), TsApp::NotKept::CutoutFailed);
}

/// Answers every file dialog with one name.
class NamedFileDialogs : public FileDialogs {
public:
    explicit NamedFileDialogs(QString name) : name_(std::move(name)) { FileDialogs::install(this); }
    ~NamedFileDialogs() override { FileDialogs::install(nullptr); }
    Choice run(const Request&) override { return {name_, {}}; }

private:
    QString name_;
};

TEST_F(Closing, SavedWorkNeedsNoQuestionUntilTheNextChange)
{
    struct Save {
        TsMainWindow::ActionId action;
        const char* file;
    };
    for (const Save& save : {Save{TsMainWindow::SaveAction, "saved.png"}, Save{TsMainWindow::SaveProjectAction, "saved.qrlp"}}) {
        SCOPED_TRACE(save.file);
        makeWindow();
        openImage();
        putStatus(2, 4);
        QTemporaryDir folder;
        NamedFileDialogs dialogs(folder.filePath(save.file));
        window->action(save.action)->trigger();
        ASSERT_TRUE(waitForIdle(thread()));
        ASSERT_TRUE(QFileInfo::exists(folder.filePath(save.file)));

        EXPECT_TRUE(window->confirmDiscardChanges("Closing"));
        EXPECT_EQ(app->exitCode(), 2);
        EXPECT_TRUE(prompter.messages.empty());

        // One more edit: the question is back.
        window->cleanAllSlot();
        ASSERT_TRUE(waitForIdle(thread()));
        prompter.answers.push_back(QMessageBox::Cancel);
        EXPECT_FALSE(window->confirmDiscardChanges("Closing"));
        EXPECT_EQ(prompter.messages.size(), 1u);
        closeForGood();
        prompter.messages.clear();
    }
}

TEST_F(Closing, SecondCloseWhileTheEngineFinishesIsIgnored)
{
    makeWindow();
    openImage();
    fake.hold("SvFinish");
    window->close();
    // The commands before the finish end on this thread: keep the event loop running.
    ASSERT_TRUE(waitUntil([this] { return fake.waitUntilHeld(1); }));
    ASSERT_FALSE(window.isNull());
    EXPECT_FALSE(window->isEnabled());

    // The close box again, while the engine still runs the last command. Accepting it would
    // delete the window (and wait for the held engine thread without end): let go first.
    const bool closedAgain = window->close();
    if (closedAgain)
        fake.release();
    ASSERT_FALSE(closedAgain) << "closed under a running command";
    QTest::qWait(20);
    EXPECT_FALSE(window.isNull());

    fake.release();
    EXPECT_TRUE(waitUntil([this] { return window.isNull(); }));
    EXPECT_EQ(app->exitCode(), 2);
}

// A close that is due while an image is being opened (a timer here; a termination signal's
// notifier or the close box alike) comes after the open, and the window then closes the
// ordinary way: it does not stay disabled with the new image in it.
TEST_F(Closing, ACloseDueDuringAnOpenClosesAfterIt)
{
    makeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    openImage(); // closing has engine work to wait for
    QTemporaryDir folder;
    const QString path = folder.filePath("next.png");
    ASSERT_TRUE(rampImage(40, 30).save(path));
    bool opened = false;
    bool closedDuringTheOpen = false;
    QTimer::singleShot(0, window, [this, &opened, &closedDuringTheOpen] {
        closedDuringTheOpen = !opened;
        window->close();
    });

    ASSERT_TRUE(window->fileHandler()->loadImage(path));
    opened = true;
    EXPECT_FALSE(closedDuringTheOpen);
    ASSERT_TRUE(waitUntil([this] { return window.isNull(); })) << "the window stays, enabled: " << window->isEnabled();
    EXPECT_EQ(app->exitCode(), 2);
}

// A box shown inside an open runs an event loop: a close that comes there waits for the open
// to end, then closes the ordinary way.
TEST_F(Closing, ACloseFromABoxInsideAnOpenWaitsForTheOpen)
{
    makeWindow();
    openImage();
    QTemporaryDir folder;
    const QString path = folder.filePath("broken.png");
    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an image");
    broken.close();
    struct ClosingPrompter : Prompter {
        QPointer<TsMainWindow> window;
        Answer message(const Message&) override
        {
            window->close(); // as a timer or a signal would, while "Sorry - could not open file" is up
            EXPECT_FALSE(window.isNull()) << "closed inside the open";
            return {QMessageBox::Ok, false};
        }
    } closer;
    closer.window = window;
    Prompter::install(&closer);
    EXPECT_FALSE(window->fileHandler()->loadImage(path));
    Prompter::install(&prompter);
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isClosing());
    EXPECT_TRUE(window->isEnabled()) << "the close has not begun yet";
    EXPECT_TRUE(waitUntil([this] { return window.isNull(); }));
}

} // namespace

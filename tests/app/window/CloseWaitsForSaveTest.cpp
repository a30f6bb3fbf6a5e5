// A close asked while a project save waits its turn behind a cut-out: the window says in its
// status bar what the close waits for, and termination signals meanwhile belong to that close
// (the first is taken into it, the second ends the run without the later changes).

#include "WindowFixture.h"

#include "SignalEnding.h"

#include "support/LogCapture.h"
#include "support/ScriptedFileDialogs.h"

#include <QStatusBar>
#include <QTemporaryDir>

namespace {

class CloseWaitsForSave : public WindowTest {
protected:
    void SetUp() override
    {
        app = std::make_unique<TsApp>(TsApp::Interactive);
        ASSERT_TRUE(app->createMainWindow());
        window = app->mainWindow();
        window->show();
        openImage();
        markAnalysed();
        putStatus(SvPixelStatus::Keep, 4);
        // The save waits behind a cut-out held on the engine thread.
        fake.hold("SvGenerateMask");
        window->generateMaskSlot();
        ASSERT_TRUE(fake.waitUntilHeld());
        dialogs.answers = {{folder.filePath("doc.qrlp"), {}}};
        window->fileHandler()->projectSaveAsSlot();
        ASSERT_TRUE(window->fileHandler()->savesPending());
    }

    void TearDown() override { QSettings().remove("FileHandling"); } // the recent projects

    ScriptedFileDialogs dialogs;
    QTemporaryDir folder;
};

TEST_F(CloseWaitsForSave, TheStatusBarSaysTheCloseWaitsForTheSaveUntilItIsWritten)
{
    // Every other text the bar shows until the save is written (connected before the close's
    // own wait, so it stops first).
    QStringList others;
    bool written = false;
    QObject::connect(window->fileHandler(), &FileHandler::savesFinished, window, [&written] { written = true; });
    QObject::connect(window->statusBar(), &QStatusBar::messageChanged, window, [&](const QString& text) {
        if (!written)
            others.push_back(text);
    });
    window->close();
    ASSERT_TRUE(window) << "the close waits for the save";
    EXPECT_EQ(window->statusBar()->currentMessage(), "Closing once the save is written...");

    fake.release(); // the cut-out ends; the save runs in its turn, then the close goes on
    ASSERT_TRUE(waitUntil([this] { return window.isNull(); }));
    EXPECT_TRUE(written);
    EXPECT_EQ(app->exitCode(), 2) << "saved: nothing to lose";
    others.removeAll("Closing once the save is written...");
    EXPECT_TRUE(others.isEmpty()) << "while the cut-out and the save ran the bar showed: "
                                  << others.join(" | ").toStdString();
}

// Exit, or a first signal, while the save waits; then signals. The first signal is part of
// the close (not "cancelled", after which a third one would be needed), the second ends the
// run without the changes made after the save was asked: once it is written, nothing asks.
TEST_F(CloseWaitsForSave, TerminationSignalsDuringTheWaitAreTakenIntoThatClose)
{
    for (const bool exitFirst : {true, false}) {
        SCOPED_TRACE(exitFirst ? "Exit, then two signals" : "two signals");
        if (!window) {
            ASSERT_NO_FATAL_FAILURE(SetUp());
        }
        window->cleanAllSlot(); // a change after the save was asked, queued behind it
        LogCapture log;
        SignalEnding ending(*app);
        if (exitFirst)
            window->close();
        ending.onSignal();
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isClosing());
        ending.onSignal();
        prompter.messages.clear();

        fake.release();
        ASSERT_TRUE(waitUntil([this] { return window.isNull(); }));
        EXPECT_TRUE(prompter.messages.empty()) << "the second signal answered the question";
        EXPECT_EQ(app->exitCode(), 1) << "the later change is not kept";
        EXPECT_EQ(app->notKept(), TsApp::NotKept::EndedFromOutside);
        EXPECT_TRUE(log.linesWith("the run goes on").isEmpty()) << log.lines().join('\n').toStdString();
        EXPECT_EQ(log.linesWith("Closing on a termination signal").size(), 1);
        EXPECT_EQ(log.linesWith("Termination signal: the close waits for the save to be written").size(), 1);
        EXPECT_EQ(log.linesWith("Termination signal while closing: the changes are not kept").size(), 1);
        EXPECT_TRUE(QFile::exists(folder.filePath("doc.qrlp"))) << "the save asked for is written";
        QFile::remove(folder.filePath("doc.qrlp"));
        closeForGood();
    }
}

// The signal's close waited for the save and then asked, and the user answered Cancel: the
// window goes on, and the next signal starts over (it asks again) instead of counting as the
// close's second, which would leave the window open with its changes marked for discarding.
TEST_F(CloseWaitsForSave, ASignalAfterTheWaitedCloseWasAnsweredCancelStartsOver)
{
    window->cleanAllSlot(); // a change after the save was asked, queued behind it
    LogCapture log;
    SignalEnding ending(*app);
    ending.onSignal();
    prompter.answers = {QMessageBox::Cancel};
    fake.release();
    ASSERT_TRUE(waitUntil([this] { return prompter.answers.empty() && thread().isIdle(); }));
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isClosing());

    prompter.answers = {QMessageBox::Discard};
    ending.onSignal();
    ASSERT_TRUE(waitUntil([this] { return window.isNull(); }));
    EXPECT_EQ(prompter.messages.size(), 2u) << "asked again";
    EXPECT_EQ(app->exitCode(), 1);
    EXPECT_EQ(app->notKept(), TsApp::NotKept::Discarded) << "the user answered";
    EXPECT_EQ(log.linesWith("Closing on a termination signal").size(), 2);
    EXPECT_TRUE(log.linesWith("the changes are not kept").isEmpty());
}

} // namespace

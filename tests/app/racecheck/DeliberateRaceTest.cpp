// The race checker's own check (scripts/test): each case commits one data race in the
// program's code where a rule or a marker could hide it, and the check passes only when the
// checker reports it (DeliberateRace.sh, which names the function the report must show). Built
// only with ThreadSanitizer; one case a run, since the first report ends the program.

#include "support/AppTestSupport.h"
#include "support/FakeSorvane.h"

#include "engine/SorvaneCommand.h"
#include "engine/SorvaneThread.h"
#include "model/KwModel.h"
#include "model/SegmentationStuff.h"
#include "support/FileDialogs.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace deliberate_race_test {

namespace {

// Written on one thread and read on another with nothing between them the checker counts as
// an order: the flag says when, relaxed, so the read comes after the write in time only.
int unguarded = 0;
std::atomic<bool> written{false};

void writeUnguarded(int value)
{
    unguarded = value;
    written.store(true, std::memory_order_relaxed);
}

bool waitUntilWritten()
{
    QDeadlineTimer deadline(60000);
    while (!written.load(std::memory_order_relaxed))
        if (deadline.hasExpired())
            return false;
        else
            std::this_thread::yield();
    return true;
}

// The functions the reports must name.
__attribute__((noinline)) int readInFinishStep()
{
    return unguarded;
}

__attribute__((noinline)) void readInProgressReport()
{
    static int seen = 0;
    if (written.load(std::memory_order_relaxed))
        seen += unguarded;
}

/// A finish step that reads what a helper thread wrote, then ends the file dialog it runs in.
class ReadingFinish : public SorvaneCommand {
public:
    explicit ReadingFinish(KwModel* model) : SorvaneCommand(model, "Reading finish") {}
    void execute() override {}
    void hasFinished() override
    {
        if (waitUntilWritten())
            read = readInFinishStep();
        QTimer::singleShot(0, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
    }
    bool refreshesUndoCounts() const override { return false; }
    int read = 0;
};

/// Reports progress once the GUI thread has written, so the report's probe reads after it.
class ReportingAfterTheWrite : public SorvaneCommand {
public:
    explicit ReportingAfterTheWrite(KwModel* model) : SorvaneCommand(model, "Reporting after the write") {}
    void execute() override
    {
        SorvaneThread::progressCallback(10, 0);
        if (waitUntilWritten())
            SorvaneThread::progressCallback(50, 0);
    }
    bool refreshesUndoCounts() const override { return false; }
};

class DeliberateRace : public ::testing::Test {
protected:
    DeliberateRace() { model.segmentation()->setSession(fake.makeSession(8, 8)); }

    FakeSorvane fake;
    KwModel model;
    SorvaneThread thread;
};

TEST_F(DeliberateRace, InAFinishStepRunByAFileDialogsLoop)
{
    std::thread helper([] { writeUnguarded(1); });
    QTemporaryDir dir;
    // The command is asked for from inside the toolkit's dialog, so its finish step runs in
    // the dialog's loop, as a command's does while the user picks a file.
    QTimer::singleShot(0, &thread, [this] { thread.submit(new ReadingFinish(&model)); });
    FileDialogs::current().openFileName(nullptr, "Open", dir.path(), "Images (*.png)");
    helper.join();
    ADD_FAILURE() << "the checker saw no race in the finish step";
}

TEST_F(DeliberateRace, InsideAProgressReport)
{
    SorvaneThread::setReportProbeForTesting(&readInProgressReport);
    thread.submit(new ReportingAfterTheWrite(&model));
    writeUnguarded(2);
    EXPECT_TRUE(waitForIdle(thread));
    SorvaneThread::setReportProbeForTesting(nullptr);
    ADD_FAILURE() << "the checker saw no race in the progress report";
}

} // namespace

} // namespace deliberate_race_test

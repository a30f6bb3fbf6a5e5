// A camera photo's workspace reduction with the colour workspace built, every band held in
// the fake engine: the window's thread never waits for it at the open, at a resolution change
// or at a close, the colour workspace takes the image when it is in, and a reduction the
// document let go of ends within the bands it had begun.

#include "support/AppTestSupport.h"
#include "support/FakeSorvane.h"

#include "colour/ColourWorkspace.h"
#include "engine/SorvaneThread.h"
#include "model/KwModel.h"
#include "model/TsSourceImage.h"
#include "support/ParallelBands.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

static void initReductionTestResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

namespace workspace_reduction_test {

// Lets the held engine calls go when the window's thread has not come back within a
// generous deadline: a window that waits for the held reduction then comes back late, and
// the test fails where it would otherwise hang.
class HeldEngineWatch {
public:
    explicit HeldEngineWatch(FakeSorvane& fake)
        : watcher_([this, &fake] {
              std::unique_lock lock(mutex_);
              if (changed_.wait_for(lock, std::chrono::seconds(20), [this] { return back_; }))
                  return;
              fired_ = true;
              lock.unlock();
              fake.release();
          })
    {
    }
    ~HeldEngineWatch() { windowCameBack(); }

    void windowCameBack()
    {
        {
            std::lock_guard lock(mutex_);
            back_ = true;
        }
        changed_.notify_all();
    }
    /// The window's thread came back only after the engine had been let go.
    bool cameBackLate() const
    {
        std::lock_guard lock(mutex_);
        return fired_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool back_ = false;
    bool fired_ = false;
    std::jthread watcher_;
};

// The scale calls of the reduction whose destination is width pixels wide.
std::size_t bandsReduced(const FakeSorvane& fake, int width)
{
    std::size_t bands = 0;
    for (const FakeCall& call : fake.calls("SvScaleImage"))
        bands += call.arguments.at(0).toInt() == width;
    return bands;
}

TEST(WorkspaceReduction, TheWindowNeverWaitsForItAndAReductionLetGoEndsEarly)
{
    struct Case {
        const char* what;
        std::function<void(KwModel&)> act;
        int divisorAfter; // 0: the image is closed
    };
    const Case cases[] = {
        {"a resolution change", [](KwModel& model) { model.changeResolution(4); }, 4},
        {"a close", [](KwModel& model) { model.closeImage(); }, 0},
    };
    const QSize photo(2400, 1800); // reduced apart, at divisor 2: 28 bands of 32 rows
    const int bands = 900 / 32;
    initReductionTestResources();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSorvane fake;
        KwModel model;
        SorvaneThread thread;
        ColourWorkspace ws{nullptr, nullptr, QStringLiteral("C")};
        fake.holdEvery("SvScaleImage");
        {
            HeldEngineWatch watch(fake);
            ASSERT_TRUE(model.setImage(nullptr, 1, new TsSourceImage(rampImage(photo.width(), photo.height()))));
            ASSERT_EQ(model.resolutionDivisor(), 2);
            // The session opens once the engine has started; the colour workspace hears of
            // the image then, while the bands are held.
            const QDeadlineTimer deadline(10000);
            while (!(fake.waitUntilHeld(0) && thread.isOpen()) && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
            QCoreApplication::processEvents();
            ASSERT_NE(model.sourceImage(), nullptr);
            EXPECT_FALSE(model.sourceImage()->workspaceReady());
            EXPECT_TRUE(ws.workspaceImage().isNull()) << "taken only when it is in";
            c.act(model);
            QCoreApplication::processEvents();
            watch.windowCameBack();
            ASSERT_FALSE(watch.cameBackLate()) << "the window's thread waited for the held reduction";
        }
        fake.release();
        ASSERT_TRUE(waitForIdle(thread, 10000));
        EXPECT_LE(bandsReduced(fake, photo.width() / 2), std::size_t(kMaxBandThreads))
            << "of " << bands << " bands: the reduction let go of went on";
        if (c.divisorAfter == 0) {
            EXPECT_EQ(model.sourceImage(), nullptr);
            EXPECT_TRUE(ws.workspaceImage().isNull());
            continue;
        }
        const QSize workspace = TsSourceImage::workspaceSize(photo, c.divisorAfter);
        const QDeadlineTimer deadline(10000); // the image's arrival reaches the window as an event
        while (ws.workspaceImage().size() != workspace && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        EXPECT_EQ(ws.workspaceImage().size(), workspace);
        EXPECT_NE(model.statusImage(), nullptr);
        model.closeImage();
        ASSERT_TRUE(waitForIdle(thread, 10000));
    }
}

} // namespace workspace_reduction_test

} // namespace

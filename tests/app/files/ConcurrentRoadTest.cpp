// The window acting while the real engine still works: a save or a revert right after
// "Create Cu&t-Out", a second Apply over a running analysis, a resolution change during an
// analysis and a Patch deleted during its own. Each pair is asked for with no wait between
// its halves; the results are those of the same steps taken one after the other. Under
// ThreadSanitizer (scripts/test) this is the run that shows the window touching nothing the
// engine owns while a command runs; in every build, the engine is held inside a progress
// report where the window's answer would differ if it read what the engine is writing.

#include "FileWindowRoad.h"

#include "io/CutoutFileNames.h"
#include "model/FileHandler.h"
#include "model/KwRegion.h"
#include "model/RectRegion.h"
#include "model/SegmentationStuff.h"
#include "model/TsSourceImage.h"
#include "progress/Clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace concurrent_road_test {

using namespace fileroads;

namespace {

constexpr QPoint kKept{150, 120};
constexpr QPoint kDeleted{170, 120};

/// Holds the engine inside the next progress report of the running command (on whichever
/// thread reports) until released, so the window acts while the engine is mid-analysis.
class EngineHold {
public:
    explicit EngineHold(SorvaneThread& thread) : state_(std::make_shared<State>())
    {
        // Direct: the report waits on the engine's side. The state outlives a report still
        // returning after the hold is gone.
        connection_ = QObject::connect(&thread, &SorvaneThread::commandProgress, &thread,
            [state = state_](int, void*) {
                std::unique_lock lock(state->mutex);
                state->held = true;
                state->changed.notify_all();
                state->changed.wait(lock, [&] { return state->released; });
            },
            Qt::DirectConnection);
    }
    ~EngineHold()
    {
        release();
        QObject::disconnect(connection_);
    }
    EngineHold(const EngineHold&) = delete;
    EngineHold& operator=(const EngineHold&) = delete;

    bool waitUntilHeld()
    {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, std::chrono::minutes(2), [this] { return state_->held; });
    }
    void release()
    {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool released = false;
    };
    std::shared_ptr<State> state_;
    QMetaObject::Connection connection_;
};

/// Lets every progress report of the engine reach the window while it lives: each reading of
/// the throttle's clock is a second after the one before. So the first report of an analysis
/// is the one it makes as it starts, when the engine's session record already reads "not
/// segmented", however fast the core.
class UnthrottledReports {
public:
    UnthrottledReports() { sorvane::ProgressClock::setForTesting(&secondsApart, 1); }
    ~UnthrottledReports() { sorvane::ProgressClock::setForTesting(nullptr, 0); }
    UnthrottledReports(const UnthrottledReports&) = delete;
    UnthrottledReports& operator=(const UnthrottledReports&) = delete;

private:
    static std::int64_t secondsApart()
    {
        static std::atomic<std::int64_t> ticks{0};
        return ticks.fetch_add(1, std::memory_order_relaxed);
    }
};

class ConcurrentRoad : public FileWindowRoad {
protected:
    void SetUp() override
    {
        const auto photo = roadPhoto();
        TESSARO_REQUIRE_PHOTO(photo);
        const QString path = dir.filePath("photo.png");
        ASSERT_TRUE(rawfiles::writePngFile(path, photoSamples(*photo, 8)));
        ASSERT_TRUE(window->fileHandler()->loadImage(path));
        ASSERT_TRUE(waitUntil([] { return KwModel::instance()->segmentation()->hasSegmentation(); }, 120000));
        ASSERT_TRUE(waitForIdle(thread()));
    }

    void markKeepAndDelete()
    {
        Brushing::setBrushSize(8);
        stroke(kKept.x(), SvPixelStatus::Keep);
        stroke(kDeleted.x(), SvPixelStatus::Delete);
    }

    static int workingAlpha(QPoint at) { return KwModel::instance()->workingImage()->displayImage().pixelColor(at).alpha(); }

    KwModel& model() { return *KwModel::instance(); }
};

TEST_F(ConcurrentRoad, SaveOrRevertRightAfterTheCutOutActOnTheFinishedCutOut)
{
    markKeepAndDelete();
    const QString cutout = dir.filePath("cut.png");
    window->generateMaskSlot();
    dialogs.answers = {{cutout, exportFileFilters().split(";;")[0]}};
    window->fileHandler()->fileSaveAsSlot();
    ASSERT_TRUE(waitForIdle(thread()));
    const QImage saved(cutout);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.pixelColor(kKept).alpha(), 255);
    EXPECT_EQ(saved.pixelColor(kDeleted).alpha(), 0);
    EXPECT_EQ(workingAlpha(kDeleted), 0);
    EXPECT_TRUE(window->confirmDiscardChanges("Unsaved changes"));
    EXPECT_TRUE(prompter.messages.empty()) << "the file holds what the window shows";

    window->generateMaskSlot();
    window->revertSlot();
    ASSERT_TRUE(waitForIdle(thread()));
    EXPECT_EQ(workingAlpha(kDeleted), 255) << "the photo is back over the whole image";
    EXPECT_EQ(model().statusAt(kDeleted.x(), kDeleted.y()) & 0x0F, SvPixelStatus::Unassigned);
}

TEST_F(ConcurrentRoad, AnalysesOverlappedByApplyResolutionOrPatchDeletion)
{
    SegmentationStuff& image = *model().segmentation();
    {
        const UnthrottledReports reports;
        EngineHold hold(thread());
        image.options().texture.current = EDOs::kMaxChoice; // coarse: a whole new analysis
        image.analyseImage();
        ASSERT_TRUE(hold.waitUntilHeld());
        // Held at the analysis's first report: the engine's session record says "not
        // segmented" until this analysis ends.
        EXPECT_TRUE(image.hasSegmentation()) << "the window keeps the analysis it has while the next one runs";
        image.analyseImage(); // Apply twice: the first is cancelled
    }
    ASSERT_TRUE(waitForIdle(thread()));
    EXPECT_TRUE(image.hasSegmentation());

    image.analyseImage();
    model().changeResolution(2); // nothing marked: no question
    ASSERT_TRUE(waitForIdle(thread()));
    EXPECT_EQ(model().resolutionDivisor(), 2);
    EXPECT_NE(image.session(), nullptr) << "the session over the halved workspace began";

    auto* rect = new RectRegion(&model(), 20, 20);
    rect->rectangle().setCorner({140, 100});
    QPointer<KwRegion> patch(rect);
    patch->beginSubSession();
    ASSERT_TRUE(waitForIdle(thread()));
    patch->segmentation().setChecked(true); // "Analyze Patch Separately"
    patch->segmentation().analyseImage();
    model().deleteRegion(patch);
    ASSERT_TRUE(waitForIdle(thread()));
    EXPECT_TRUE(patch.isNull());
}

} // namespace

} // namespace concurrent_road_test

/*
 * Runs the window's event loop under a zero-interval timer and turns the gaps between its ticks
 * into block figures. tickUntil is the core: it runs the given work inside the measured loop and
 * samples the thread's scheduler counters at each tick, so the longest gap can be split into
 * running and waiting. tickIdle and untilIdleAndPainted are built on it and differ only in what
 * they start and when they count as done. Results of several runs are folded together with
 * keepWorst and then handed to reportBlocks. The remaining helpers bring the window, the engine
 * and the document into a known state before a measurement.
 */
#include "WindowBlock.h"

#include "CameraPhoto.h"

#include "canvas/KwZoomWidget.h"
#include "engine/SorvaneThread.h"
#include "model/BlendingStuff.h"
#include "model/Brushing.h"
#include "model/FileHandler.h"
#include "model/KwModel.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdSelect.h"
#include "shell/TsMainWindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace windowbench {

namespace {

using BlockClock = std::chrono::steady_clock;

double blockMilliseconds(BlockClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The calling thread's time on a core and time ready but waiting for one, in ms
// (/proc/self/task/<tid>/schedstat), read at every turn of the loop.
class ThreadSchedule {
public:
    // The path carries the id of the constructing thread, so build the object on the thread to be
    // measured. If the open fails, fd_ stays -1 and each sample is zero, which makes the CPU and
    // wait figures 0 without stopping the run.
    ThreadSchedule()
    {
        const std::string path = "/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/schedstat";
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~ThreadSchedule()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The destructor closes the descriptor, so a copy would close it a second time.
    ThreadSchedule(const ThreadSchedule&) = delete;
    ThreadSchedule& operator=(const ThreadSchedule&) = delete;

    struct Sample {
        double runMs = 0;
        double waitMs = 0;
    };
    Sample sample() const
    {
        char text[96] = {};
        unsigned long long run = 0, wait = 0;
        // Reading at offset 0 gets fresh counters from the same descriptor without a seek, and one
        // byte is held back so the text stays terminated.
        if (fd_ < 0 || ::pread(fd_, text, sizeof text - 1, 0) <= 0 || std::sscanf(text, "%llu %llu", &run, &wait) != 2)
            return {};
        // The kernel counts in nanoseconds: 2500000 becomes 2.5 ms. The totals are cumulative, so
        // only differences between samples mean anything.
        return {double(run) / 1e6, double(wait) / 1e6};
    }

private:
    int fd_ = -1;
};

double percentile99(std::vector<double>& gaps)
{
    if (gaps.empty())
        return 0;
    // With 200 gaps the index is 199 * 0.99 = 197.01, cut to 197. nth_element puts that one value
    // in place and leaves the caller's vector reordered.
    const auto at = gaps.begin() + std::ptrdiff_t(double(gaps.size() - 1) * 0.99);
    std::nth_element(gaps.begin(), at, gaps.end());
    return *at;
}

} // namespace

bool PaintCounter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        ++paints;
    // False lets the event go on to the widget, so counting does not suppress the paint.
    return false;
}

TsMainWindow* windowForCameraPhoto(benchmark::State& state, QString& photo, bool show)
{
    photo = camerabench::cameraSizedJpeg();
    TsMainWindow* window = TsMainWindow::instance();
    if (photo.isEmpty() || !window) {
        state.SkipWithError("photograph not installed (scripts/setup) or no window");
        return nullptr;
    }
    if (!show)
        return window;
    window->show();
    const QDeadlineTimer shown(10000);
    // windowHandle() can be null until the native window exists, hence the test before
    // isExposed(). The same test follows the loop because it may also have ended on the deadline.
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) && !shown.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!window->windowHandle() || !window->windowHandle()->isExposed()) {
        state.SkipWithError("the window was never shown");
        return nullptr;
    }
    return window;
}

// Running out of time is not reported, so callers that depend on the outcome check the model
// afterwards.
void waitForEngine(SorvaneThread* thread, qint64 ms)
{
    const QDeadlineTimer deadline(ms);
    while ((thread->currentCommand() || !thread->isQueueEmpty()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

EngineValues engineValuesOf(const KwModel& model)
{
    // The session is read directly, so call this while the document still has one, before
    // closeImage.
    const SvSession* session = model.segmentation()->session();
    return {session->edgeTolerance, session->edgeWidth, session->contrastAndTexture,
            model.blending()->autoBlueWidthF_, model.blending()->blendRatioF_};
}

bool openAnalysedAt(TsMainWindow& window, const QString& photo, int divisor)
{
    KwModel* model = KwModel::instance();
    SorvaneThread* thread = window.sorvaneThread();
    window.fileHandler()->loadImage(photo);
    waitForEngine(thread, 600000);
    if (!model->sourceImage())
        return false;
    model->changeResolution(divisor);
    const QDeadlineTimer deadline(1800000); // the analysis of 48 MP on a busy machine
    // An idle engine alone does not end this wait; the segmentation itself must exist. The wait
    // after the loop gives commands still queued up to 10 s to drain.
    while (!model->segmentation()->hasSegmentation() && !deadline.hasExpired()) {
        waitForEngine(thread, 1000);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    waitForEngine(thread, 10000);
    return model->resolutionDivisor() == divisor && model->segmentation()->hasSegmentation();
}

void submitLocalClick(QPointF at, std::uint8_t status)
{
    auto* stroke = new Brushing(Qt::green);
    stroke->beginStroke(at);
    submitCommand(new SvCmdSelect(KwModel::instance(), stroke, kEveryClass, status, SvSelectMode::Local, 0));
}

BlockRun untilIdleAndPainted(TsMainWindow& window, PaintCounter& paints, const std::function<void()>& submit,
                             const std::atomic<bool>* split)
{
    SorvaneThread* thread = window.sorvaneThread();
    // -1 means the engine has not yet been seen idle. If 7 paints were counted at that moment, the
    // run is done at the 8th. The counter must be installed on the canvas, or the run lasts until
    // its deadline.
    int paintsAtIdle = -1;
    return tickUntil(submit,
                     [&] {
                         if (paintsAtIdle < 0 && !thread->currentCommand() && thread->isQueueEmpty()) {
                             paintsAtIdle = paints.paints;
                             window.canvas()->update();
                         }
                         return paintsAtIdle >= 0 && paints.paints > paintsAtIdle;
                     },
                     600000, split);
}

BlockRun tickUntil(const std::function<void()>& begin, const std::function<bool()>& done, double deadlineMs,
                   const std::atomic<bool>* split)
{
    BlockRun run;
    const ThreadSchedule schedule;
    std::vector<double> gaps;
    // Room for 1048576 gaps up front keeps a reallocation from adding its own pause to a measured
    // gap.
    gaps.reserve(1 << 20);
    QTimer ticker;
    ticker.setInterval(0);
    auto last = BlockClock::now();
    auto start = last;
    ThreadSchedule::Sample lastSample = schedule.sample();
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto now = BlockClock::now();
        const ThreadSchedule::Sample sample = schedule.sample();
        const double gap = blockMilliseconds(now - last);
        gaps.push_back(gap);
        // A gap that ends once the split was set holds what came after it: the split is set
        // on another thread while this one turns, so no long gap spans it.
        double& side = gaps.size() == 1             ? run.firstMs
                       : split && split->load() ? run.afterSplitMs
                                                : run.beforeSplitMs;
        // The gap was already pushed, so size 1 marks the first one. Gaps of 40, 5 and 12 ms with
        // the split set before the third give firstMs 40, beforeSplitMs 5 and afterSplitMs 12,
        // while blockMs is 40.
        side = std::max(side, gap);
        if (gap > run.blockMs) {
            run.blockMs = gap;
            run.blockEndMs = blockMilliseconds(now - start);
            // Both samples enclose the same gap, so their difference is what the thread did during
            // it. Of equally long gaps the earliest is kept.
            run.blockCpuMs = sample.runMs - lastSample.runMs;
            run.blockWaitMs = sample.waitMs - lastSample.waitMs;
        }
        last = now;
        lastSample = sample;
    });
    ticker.start();
    // The clock and the sample are taken again here so that setting up the timer is not charged to
    // the first gap.
    start = BlockClock::now();
    last = start;
    lastSample = schedule.sample();
    const QDeadlineTimer deadline{qint64(deadlineMs)};
    // Work done synchronously in begin delays the first tick and so shows up as a gap.
    if (begin)
        begin();
    // done runs between turns on the measured thread, so its own cost enters the gaps and it
    // should stay cheap.
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    run.totalMs = blockMilliseconds(BlockClock::now() - start);
    ticker.stop();
    // Selecting the percentile comes after totalMs is taken, so it does not lengthen the run.
    run.p99Ms = percentile99(gaps);
    return run;
}

BlockRun tickIdle(double durationMs)
{
    const auto start = BlockClock::now();
    // The extra second keeps the deadline from ending the loop before the duration does: 3000 ms
    // gets a deadline of 4000.
    return tickUntil({}, [&] { return blockMilliseconds(BlockClock::now() - start) >= durationMs; },
                     durationMs + 1000);
}

void keepWorst(BlockRun& worst, const BlockRun& run)
{
    // Taken before the assignment below, which overwrites worst.p99Ms. A worst of block 80 and p99
    // 5 merged with a run of block 60 and p99 9 gives block 80 and p99 9.
    const double p99 = std::max(worst.p99Ms, run.p99Ms);
    if (run.blockMs > worst.blockMs)
        worst = run;
    worst.p99Ms = p99;
}

void reportBlocks(benchmark::State& state, const BlockRun& worst, const BlockRun& idle)
{
    state.counters["block_ms"] = worst.blockMs;
    state.counters["block_p99_ms"] = worst.p99Ms;
    state.counters["block_end_ms"] = worst.blockEndMs;
    state.counters["block_cpu_ms"] = worst.blockCpuMs;
    state.counters["block_wait_ms"] = worst.blockWaitMs;
    state.counters["idle_block_ms"] = idle.blockMs;
    state.counters["idle_p99_ms"] = idle.p99Ms;
    state.counters["idle_cpu_ms"] = idle.blockCpuMs;
    state.counters["idle_wait_ms"] = idle.blockWaitMs;
}

} // namespace windowbench

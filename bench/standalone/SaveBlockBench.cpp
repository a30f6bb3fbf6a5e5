// Saving a camera-sized cut-out (the 48 MP JPEG of CameraPhoto.h opened in the window, its
// working image as an 8-bit PNG through "&Save") while the window's thread keeps turning:
// the longest time the window's event loop did not turn from the save's start until the
// file was written, against the bare PNG write of the same pixels on this thread (what the
// window blocked for when it wrote itself), in the same run.
// Counters: block_ms (longest stall), block_p99_ms (99th percentile of the loop's turns),
// block_end_ms (when the longest stall ended, from the save's start), block_cpu_ms and
// block_wait_ms (what the window's thread did in its longest stall: ran on a core, or was
// ready but waited for one; the rest it slept), idle_block_ms, idle_p99_ms, idle_cpu_ms and
// idle_wait_ms (the same loop as long as the bare write, without a save: the load's share),
// save_ms (until written), bare_ms, xBare (block over bare); the aim is a block of at most
// 100 ms.
#include "CameraPhoto.h"

#include "engine/SorvaneThread.h"
#include "io/CutoutWriter.h"
#include "model/FileHandler.h"
#include "model/KwModel.h"
#include "model/TsSourceImage.h"
#include "shell/TsMainWindow.h"
#include "support/FileDialogs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using BlockClock = std::chrono::steady_clock;

double blockMilliseconds(BlockClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Answers every save dialog with one name.
class NamedSave : public FileDialogs {
public:
    explicit NamedSave(QString name) : name_(std::move(name)) { FileDialogs::install(this); }
    ~NamedSave() override { FileDialogs::install(nullptr); }
    Choice run(const Request&) override { return {name_, QStringLiteral("Portable Network Graphics (*.png)")}; }

private:
    QString name_;
};

void idleEngine(SorvaneThread* thread)
{
    const QDeadlineTimer deadline(120000);
    while ((thread->currentCommand() || !thread->isQueueEmpty()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

// The calling thread's time on a core and time ready but waiting for one, in ms
// (/proc/self/task/<tid>/schedstat), read at every turn of the loop.
class ThreadSchedule {
public:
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
        if (fd_ < 0 || ::pread(fd_, text, sizeof text - 1, 0) <= 0 || std::sscanf(text, "%llu %llu", &run, &wait) != 2)
            return {};
        return {double(run) / 1e6, double(wait) / 1e6};
    }

private:
    int fd_ = -1;
};

struct SaveRun {
    double blockMs = 0;
    double blockEndMs = 0; // when the longest stall ended, from the save's start
    double blockCpuMs = 0;  // the window's thread on a core during the longest stall
    double blockWaitMs = 0; // ready, waiting for a core, during the longest stall
    double p99Ms = 0;       // 99th percentile of the gaps between turns
    double saveMs = 0;
};

double percentile99(std::vector<double>& gaps)
{
    if (gaps.empty())
        return 0;
    const auto at = gaps.begin() + std::ptrdiff_t(double(gaps.size() - 1) * 0.99);
    std::nth_element(gaps.begin(), at, gaps.end());
    return *at;
}

// A zero-interval timer fires at every turn of the event loop: the longest gap between two
// of its ticks (or between the save's start and the first tick) is the longest stall.
SaveRun saveWhileTicking(FileHandler& files, const QString& path, double idleMs = 0)
{
    QFile::remove(path);
    SaveRun run;
    const ThreadSchedule schedule;
    std::vector<double> gaps;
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
        if (gap > run.blockMs) {
            run.blockMs = gap;
            run.blockEndMs = blockMilliseconds(now - start);
            run.blockCpuMs = sample.runMs - lastSample.runMs;
            run.blockWaitMs = sample.waitMs - lastSample.waitMs;
        }
        last = now;
        lastSample = sample;
    });
    ticker.start();
    start = BlockClock::now();
    last = start;
    lastSample = schedule.sample();
    const QDeadlineTimer deadline(idleMs > 0 ? qint64(idleMs) : 120000);
    if (idleMs == 0)
        files.fileSaveSlot();
    while ((idleMs > 0 || files.savesPending()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    run.saveMs = blockMilliseconds(BlockClock::now() - start);
    ticker.stop();
    run.p99Ms = percentile99(gaps);
    return run;
}

void BM_SaveCameraSizedCutout_WindowBlockVsBareWrite(benchmark::State& state)
{
    const QString photo = camerabench::cameraSizedJpeg();
    TsMainWindow* window = TsMainWindow::instance();
    if (photo.isEmpty() || !window) {
        state.SkipWithError("photograph not installed (scripts/setup) or no window");
        return;
    }
    FileHandler& files = *window->fileHandler();
    SorvaneThread* thread = window->sorvaneThread();
    files.loadImage(photo);
    idleEngine(thread);
    TsSourceImage* working = KwModel::instance()->workingImage();
    if (!working) {
        state.SkipWithError("the photograph did not open");
        return;
    }
    const QString ours = QDir(camerabench::scratchFolder()).filePath("saved.png");
    const QString bare = QDir(camerabench::scratchFolder()).filePath("bare.png");
    NamedSave dialogs(ours);
    files.fileSaveAsSlot(); // names the file; the saves below go through "&Save"
    while (files.savesPending())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    SaveRun worst, idle;
    double save = 0, bareMs = 0, p99 = 0, lastBareMs = 3000;
    for (auto _ : state) {
        // The same loop without a save, as long as the bare write: what the machine's load
        // alone stalls the window's thread for.
        const SaveRun quiet = saveWhileTicking(files, ours, lastBareMs);
        if (quiet.blockMs > idle.blockMs)
            idle = quiet;
        idle.p99Ms = std::max(idle.p99Ms, quiet.p99Ms);
        const auto bareStart = BlockClock::now();
        benchmark::DoNotOptimize(writeRgbaFile(working->view8(), bare, CutoutFormat::Png));
        lastBareMs = blockMilliseconds(BlockClock::now() - bareStart);
        bareMs += lastBareMs;
        const SaveRun run = saveWhileTicking(files, ours);
        if (run.blockMs > worst.blockMs)
            worst = run;
        p99 = std::max(p99, run.p99Ms);
        save += run.saveMs;
        state.SetIterationTime(run.blockMs / 1000.0);
    }
    const double n = double(state.iterations());
    state.counters["block_ms"] = worst.blockMs;
    state.counters["block_p99_ms"] = p99;
    state.counters["block_end_ms"] = worst.blockEndMs;
    state.counters["block_cpu_ms"] = worst.blockCpuMs;
    state.counters["block_wait_ms"] = worst.blockWaitMs;
    state.counters["idle_block_ms"] = idle.blockMs;
    state.counters["idle_p99_ms"] = idle.p99Ms;
    state.counters["idle_cpu_ms"] = idle.blockCpuMs;
    state.counters["idle_wait_ms"] = idle.blockWaitMs;
    state.counters["save_ms"] = save / n;
    state.counters["bare_ms"] = bareMs / n;
    state.counters["xBare"] = worst.blockMs / (bareMs / n);
    KwModel::instance()->closeImage();
    idleEngine(thread);
}
BENCHMARK(BM_SaveCameraSizedCutout_WindowBlockVsBareWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// Saving a camera-sized cut-out (the 48 MP JPEG of CameraPhoto.h opened in the window, its
// working image as an 8-bit PNG through "&Save") while the window's thread keeps turning:
// the longest time the window's event loop did not turn from the save's start until the
// file was written, against the bare PNG write of the same pixels on this thread (what the
// window blocked for when it wrote itself), in the same run.
// Counters: block_ms (longest stall), block_end_ms (when it ended, from the save's start),
// idle_block_ms (the longest stall of the same loop for 3 s without a save: the load's share),
// save_ms (until written), bare_ms, xBare (block over bare); the aim is a block of at most
// 100 ms.
#include "CameraPhoto.h"

#include "model/CutoutWriter.h"
#include "model/FileHandler.h"
#include "model/KwModel.h"
#include "model/SorvaneThread.h"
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

struct SaveRun {
    double blockMs = 0;
    double blockEndMs = 0; // when the longest stall ended, from the save's start
    double saveMs = 0;
};

// A zero-interval timer fires at every turn of the event loop: the longest gap between two
// of its ticks (or between the save's start and the first tick) is the longest stall.
SaveRun saveWhileTicking(FileHandler& files, const QString& path, int idleMs = 0)
{
    QFile::remove(path);
    SaveRun run;
    QTimer ticker;
    ticker.setInterval(0);
    auto last = BlockClock::now();
    auto start = last;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto now = BlockClock::now();
        if (blockMilliseconds(now - last) > run.blockMs) {
            run.blockMs = blockMilliseconds(now - last);
            run.blockEndMs = blockMilliseconds(now - start);
        }
        last = now;
    });
    ticker.start();
    start = BlockClock::now();
    last = start;
    const QDeadlineTimer deadline(idleMs > 0 ? idleMs : 120000);
    if (idleMs == 0)
        files.fileSaveSlot();
    while ((idleMs > 0 || files.savesPending()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    run.saveMs = blockMilliseconds(BlockClock::now() - start);
    ticker.stop();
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
    double block = 0, blockEnd = 0, save = 0, bareMs = 0, idleBlock = 0;
    for (auto _ : state) {
        // The same loop without a save, as long as a save takes: what the machine's load
        // alone stalls the window's thread for.
        idleBlock = std::max(idleBlock, saveWhileTicking(files, ours, 3000).blockMs);
        const auto bareStart = BlockClock::now();
        benchmark::DoNotOptimize(writeRgbaFile(working->view8(), bare, CutoutFormat::Png));
        bareMs += blockMilliseconds(BlockClock::now() - bareStart);
        const SaveRun run = saveWhileTicking(files, ours);
        if (run.blockMs > block) {
            block = run.blockMs;
            blockEnd = run.blockEndMs;
        }
        save += run.saveMs;
        state.SetIterationTime(run.blockMs / 1000.0);
    }
    const double n = double(state.iterations());
    state.counters["block_ms"] = block;
    state.counters["block_end_ms"] = blockEnd;
    state.counters["idle_block_ms"] = idleBlock;
    state.counters["save_ms"] = save / n;
    state.counters["bare_ms"] = bareMs / n;
    state.counters["xBare"] = block / (bareMs / n);
    KwModel::instance()->closeImage();
    idleEngine(thread);
}
BENCHMARK(BM_SaveCameraSizedCutout_WindowBlockVsBareWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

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
#include "WindowBlock.h"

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

#include <benchmark/benchmark.h>

#include <chrono>



namespace {

using windowbench::BlockRun;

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
    windowbench::waitForEngine(thread, 120000);
}

BlockRun saveWhileTicking(FileHandler& files, const QString& path)
{
    QFile::remove(path);
    return windowbench::tickUntil([&] { files.fileSaveSlot(); }, [&] { return !files.savesPending(); }, 120000);
}

void BM_SaveCameraSizedCutout_WindowBlockVsBareWrite(benchmark::State& state)
{
    QString photo;
    TsMainWindow* window = windowbench::windowForCameraPhoto(state, photo, false);
    if (!window)
        return;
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
    BlockRun worst, idle;
    double save = 0, bareMs = 0, lastBareMs = 3000;
    for (auto _ : state) {
        // The same loop without a save, as long as the bare write: what the machine's load
        // alone stalls the window's thread for.
        windowbench::keepWorst(idle, windowbench::tickIdle(lastBareMs));
        const auto bareStart = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(writeRgbaFile(working->view8(), bare, CutoutFormat::Png));
        lastBareMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - bareStart).count();
        bareMs += lastBareMs;
        const BlockRun run = saveWhileTicking(files, ours);
        windowbench::keepWorst(worst, run);
        save += run.totalMs;
        state.SetIterationTime(run.blockMs / 1000.0);
    }
    const double n = double(state.iterations());
    windowbench::reportBlocks(state, worst, idle);
    state.counters["save_ms"] = save / n;
    state.counters["bare_ms"] = bareMs / n;
    state.counters["xBare"] = worst.blockMs / (bareMs / n);
    KwModel::instance()->closeImage();
    idleEngine(thread);
}
BENCHMARK(BM_SaveCameraSizedCutout_WindowBlockVsBareWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// Opening a camera-sized (48 MP) JPEG through the window, from the file handler's open to the
// canvas's first paint of the image, against the project's own reader decoding the same file
// alone, both in the same run, on the camera-sized JPEG of CameraPhoto.h.
// Counters: open_ms, decode_ms and xDecode (open over decode; the aim is at most 2).
#include "WindowBlock.h"

#include "canvas/KwZoomWidget.h"
#include "engine/SorvaneThread.h"
#include "io/ImageFileReader.h"
#include "model/FileHandler.h"
#include "model/KwModel.h"
#include "shell/TsMainWindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using OpenClock = std::chrono::steady_clock;

double openMillisecondsSince(OpenClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(OpenClock::now() - start).count();
}

void waitUntilEngineIdle(SorvaneThread* thread)
{
    windowbench::waitForEngine(thread, 120000);
}

double openUntilShown(TsMainWindow& window, const QString& path)
{
    windowbench::PaintCounter counter; // shown once the canvas painted after the open
    window.canvas()->installEventFilter(&counter);
    const auto start = OpenClock::now();
    window.fileHandler()->loadImage(path);
    const QDeadlineTimer deadline(60000);
    while (counter.paints == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    const double ms = openMillisecondsSince(start);
    window.canvas()->removeEventFilter(&counter);
    waitUntilEngineIdle(window.sorvaneThread());
    KwModel::instance()->closeImage();
    waitUntilEngineIdle(window.sorvaneThread());
    return counter.paints > 0 ? ms : -1;
}

void BM_OpenCameraSizedJpeg_WindowVsDecode(benchmark::State& state)
{
    QString path;
    TsMainWindow* window = windowbench::windowForCameraPhoto(state, path, true);
    if (!window)
        return;
    double openTotal = 0;
    double decodeTotal = 0;
    for (auto _ : state) {
        const auto decodeStart = OpenClock::now();
        benchmark::DoNotOptimize(readToolkitImage(path).width());
        decodeTotal += openMillisecondsSince(decodeStart);
        const double ms = openUntilShown(*window, path);
        if (ms < 0) {
            state.SkipWithError("the canvas never painted the opened image");
            return;
        }
        openTotal += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    const double n = double(state.iterations());
    state.counters["open_ms"] = openTotal / n;
    state.counters["decode_ms"] = decodeTotal / n;
    state.counters["xDecode"] = openTotal / decodeTotal;
}
BENCHMARK(BM_OpenCameraSizedJpeg_WindowVsDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

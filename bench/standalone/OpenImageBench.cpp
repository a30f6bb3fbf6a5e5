// Opening a camera-sized (48 MP) JPEG through the window, from the file handler's open to the
// canvas's first paint of the image, against the project's own reader decoding the same file
// alone, both in the same run, on the camera-sized JPEG of CameraPhoto.h.
// Counters: open_ms, decode_ms and xDecode (open over decode; the aim is at most 2).
#include "CameraPhoto.h"

#include "canvas/KwZoomWidget.h"
#include "engine/SorvaneThread.h"
#include "io/ImageFileReader.h"
#include "model/FileHandler.h"
#include "model/KwModel.h"
#include "shell/TsMainWindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QImage>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using OpenClock = std::chrono::steady_clock;

double openMillisecondsSince(OpenClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(OpenClock::now() - start).count();
}

// Counts the canvas's paints: the image is shown once the canvas painted after the open.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void waitUntilEngineIdle(SorvaneThread* thread)
{
    const QDeadlineTimer deadline(120000);
    while ((thread->currentCommand() || !thread->isQueueEmpty()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

double openUntilShown(TsMainWindow& window, const QString& path)
{
    PaintCounter counter;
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
    const QString path = camerabench::cameraSizedJpeg();
    TsMainWindow* window = TsMainWindow::instance();
    if (path.isEmpty() || !window) {
        state.SkipWithError("photograph not installed (scripts/setup) or no window");
        return;
    }
    window->show();
    const QDeadlineTimer shown(10000);
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) && !shown.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!window->windowHandle() || !window->windowHandle()->isExposed()) {
        state.SkipWithError("the window was never shown");
        return;
    }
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

// Opening a camera-sized (48 MP) JPEG through the window as it is built (the main window with
// every view and sub-window, the colour workspace included), from the file handler's open to
// the canvas's first paint after the session opened (when every view has heard of the image),
// against libjpeg's own decode of the same file (its scanlines read into one buffer, as djpeg
// decodes), both in the same run, on the camera-sized JPEG of CameraPhoto.h.
// Counters: open_ms, decode_ms and xDecode (open over decode; the aim is at most 2).
#include "WindowBlock.h"

#include "canvas/KwZoomWidget.h"
#include "engine/SorvaneThread.h"
#include "model/FileHandler.h"
#include "model/KwModel.h"
#include "shell/TsMainWindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFile>
#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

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

// The bare decode: libjpeg's default output (RGB, 3 bytes a pixel) into one buffer, the
// library's errors ending the process as its own default handler does. The pixel count.
std::size_t decodeWithLibjpeg(const QString& path)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(QFile::encodeName(path).constData(), "rb"),
                                                                &std::fclose);
    if (!file)
        return 0;
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file.get());
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    const std::size_t rowBytes = std::size_t(info.output_width) * std::size_t(info.output_components);
    std::vector<JSAMPLE> pixels(rowBytes * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + rowBytes * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    const std::size_t count = std::size_t(info.output_width) * info.output_height;
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels.data());
    return count;
}

double openUntilShown(TsMainWindow& window, const QString& path)
{
    // Shown once the canvas painted after the session opened: a paint while the session still
    // waits for the engine's start would come before the views' own work on the new image.
    windowbench::PaintCounter counter;
    const QMetaObject::Connection opened = QObject::connect(
        KwModel::instance(), &KwModel::tellImageChanged, &counter, [&](const TsSourceImage* image) {
            if (image)
                window.canvas()->installEventFilter(&counter);
        });
    const auto start = OpenClock::now();
    window.fileHandler()->loadImage(path);
    const QDeadlineTimer deadline(60000);
    while (counter.paints == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    const double ms = openMillisecondsSince(start);
    QObject::disconnect(opened);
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
        benchmark::DoNotOptimize(decodeWithLibjpeg(path));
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

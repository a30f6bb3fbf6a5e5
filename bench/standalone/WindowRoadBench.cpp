// Open → analysed → cut-out of the 4 MP photograph through the main window (file handler,
// document, engine thread and commands) against the same engine calls made directly, at the
// same workspace divisor and with the same edge-finding values, both in the same run.
// Counters: window_ms, facade_ms and xFacade (window over facade; the aim is at most 1.10).
#include "WindowBlock.h"

#include "engine/SorvaneThread.h"
#include "model/FileHandler.h"
#include "model/KwModel.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdGenerateMask.h"
#include "model/SvCmdSelect.h"
#include "model/TsSourceImage.h"
#include "shell/TsApp.h"
#include "shell/TsMainWindow.h"
#include "support/Logger.h"
#include "support/Photos.h"

#include "Sorvane.h"

#include <QApplication>
#include <QImage>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEveryClass = 15;
// Both roads select with this status and kEveryClass, so they do the same work.
constexpr int kKeep = 2;

// What the window's run used, so the direct run repeats it.
struct RunValues : windowbench::EngineValues {
    int divisor = 1;
};

// The photograph is loaded once and kept in a static. The first QImage only wraps its bytes; the
// format conversion gives the result pixels of its own. A photograph that is not there yields a
// null image, which the benchmark turns into a skip.
QImage photoImage()
{
    static const std::optional<tessaro::testsupport::Photo> photo =
        tessaro::testsupport::loadStandardPhoto(tessaro::testsupport::PhotoSize::Medium);
    if (!photo)
        return {};
    QImage rgba(photo->data(), photo->width, photo->height, photo->rowBytes(), QImage::Format_RGBA8888);
    return rgba.convertToFormat(QImage::Format_ARGB32);
}

void waitUntilIdle(SorvaneThread* thread)
{
    // The body runs at least once, so events already posted are handled before the engine is
    // judged idle. There is no deadline here.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    } while (thread->currentCommand() || !thread->isQueueEmpty());
}

// Times the road through the window and fills values for facadeRun. The clock stops before the
// values are read and the document is closed, so neither counts.
double windowRun(TsMainWindow& window, const QImage& image, RunValues& values)
{
    KwModel* model = KwModel::instance();
    SorvaneThread* thread = window.sorvaneThread();
    const auto start = Clock::now();
    window.fileHandler()->setSourceImage(new TsSourceImage(image));
    // Idleness is not taken as proof of an analysis, so the loop goes on until the segmentation
    // exists.
    while (!model->segmentation()->hasSegmentation()) {
        waitUntilIdle(thread);
        QCoreApplication::processEvents();
    }
    // SvCmdSelect can also be built from a Brushing pointer, so the cast gives the null its type.
    // The direct run's counterpart is a record covering the whole workspace.
    submitCommand(new SvCmdSelect(model, static_cast<KwRegion*>(nullptr), kEveryClass, kKeep));
    waitUntilIdle(thread);
    thread->submit(new SvCmdGenerateMask(model));
    waitUntilIdle(thread);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    // This must come before closeImage, while the session that holds the values is still there.
    static_cast<windowbench::EngineValues&>(values) = windowbench::engineValuesOf(*model);
    values.divisor = model->resolutionDivisor();
    model->closeImage();
    waitUntilIdle(thread);
    return ms;
}

SvImageDescriptor descriptor(std::vector<std::uint8_t>& pixels, int width, int height)
{
    // Rows are packed at 4 bytes a pixel. The descriptor borrows the vector's memory, so the
    // vector must outlive it and not be resized meanwhile.
    return {width, height, 4 * width, 1, pixels.data()};
}

double facadeRun(const QImage& image, const RunValues& v)
{
    const int w = image.width();
    const int h = image.height();
    std::vector<std::uint8_t> source(std::size_t(4) * w * h);
    // Copying row by row drops any padding QImage keeps between scan lines, and it happens before
    // the clock starts.
    for (int y = 0; y < h; ++y)
        std::memcpy(&source[std::size_t(4) * w * y], image.constScanLine(y), std::size_t(4) * w);
    const auto start = Clock::now();
    // Rounds up so that a partial last column or row keeps a workspace pixel: 2401 pixels at
    // divisor 2 give 1201.
    const int ww = (w + v.divisor - 1) / v.divisor;
    const int wh = (h + v.divisor - 1) / v.divisor;
    std::vector<std::uint8_t> workspace = v.divisor == 1 ? source : std::vector<std::uint8_t>(std::size_t(4) * ww * wh);
    if (v.divisor > 1 && SvScaleImage(descriptor(workspace, ww, wh), descriptor(source, w, h)) != 0)
        throw std::runtime_error("SvScaleImage failed");
    std::vector<std::uint8_t> output = source;
    SvLibrary* library = SvInit();
    SvImage* status = SvNewStatusImage(library, ww, wh, 4 * ww, 1, workspace.data());
    SvSession* session = SvBeginSession(library, ww, wh, 4 * ww, 1, workspace.data());
    if (!status || !session)
        throw std::runtime_error("no session");
    const SvStatusRecord whole{0, 0, ww, wh, 0, 0, nullptr};
    // The calls run in this order and || stops at the first nonzero result. Selection works at
    // workspace size, while the mask is generated from the full-size source into the full-size
    // output.
    if (SvSetEdgeDetectionParameters(session, v.tolerance, v.edgeWidth, v.contrastAndTexture) != 0
        || SvAnalyseImage(session, nullptr) != 0 || SvBeginUndoStep(session) != 0
        || SvSelect(0, status, session, &whole, kKeep, kEveryClass, 0.0f, nullptr) != 0
        || SvGenerateMask(nullptr, session, descriptor(output, w, h), descriptor(source, w, h), status, nullptr,
                          0, v.autoBlendWidth, v.blendRatio, nullptr, 0)
            != 0)
        throw std::runtime_error("an engine call failed");
    // Teardown is left out of the time, as closing the document is in windowRun. The session ends
    // before the library it was begun on.
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    SvEndSession(session);
    SvFinish(library);
    return ms;
}

void BM_OpenAnalyseCutOut_WindowVsFacade(benchmark::State& state)
{
    const QImage image = photoImage();
    TsMainWindow* window = TsMainWindow::instance();
    if (image.isNull() || !window) {
        state.SkipWithError("photograph not installed (scripts/setup) or no window");
        return;
    }
    double windowTotal = 0;
    double facadeTotal = 0;
    for (auto _ : state) {
        RunValues values;
        // The window has to go first in each iteration, because its run supplies the divisor and
        // edge values that the direct run repeats.
        const double ms = windowRun(*window, image, values);
        windowTotal += ms;
        facadeTotal += facadeRun(image, values);
        // Only the window's time is the benchmark's reported time; the direct run appears just in
        // the counters.
        state.SetIterationTime(ms / 1000.0);
    }
    const double n = double(state.iterations());
    state.counters["window_ms"] = windowTotal / n;
    state.counters["facade_ms"] = facadeTotal / n;
    // A ratio of totals, so longer iterations weigh more: 3300 ms over 3000 ms gives 1.10.
    state.counters["xFacade"] = windowTotal / facadeTotal;
}
BENCHMARK(BM_OpenAnalyseCutOut_WindowVsFacade)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is constructed, so this has to be
    // set before app exists.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TESSARO_OFFLINE", "1");
    // The application gets an argument list of its own with just a name, so benchmark flags do not
    // reach it. Being static, the list outlives app.
    static int appArgc = 1;
    static char name[] = "tessaro_window_bench";
    static char* appArgv[] = {name, nullptr};
    ::benchmark::Initialize(&argc, argv);
    // The commands' step lines go into the run's log, not onto the console.
    std::unique_ptr<Logger> logger = installLogger();
    int result = 0;
    {
        TsApp app(TsApp::Interactive);
        app.init(appArgc, appArgv);
        app.createMainWindow();
        ::benchmark::RunSpecifiedBenchmarks();
        ::benchmark::Shutdown();
        // The benchmarks turn the event loop themselves, so exec() starts only after them. The
        // zero timer fires inside exec(), which lets the window close in a running loop.
        QTimer::singleShot(0, &app, [&app] { app.closeMainWindow(); });
        result = app.exec();
    }
    // The inner scope has destroyed app by now, so the log stays open through its destruction.
    closeLogger(logger);
    return result;
}

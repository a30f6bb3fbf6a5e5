// Create Cut-out of a camera-sized photo (the 48 MP JPEG of CameraPhoto.h) in the window at
// 1:8 (workspace divisor 8, analysed), after one Keep Local click on the centre and one
// Delete Local click near the top-left corner, the rest unmarked: the wall time from the
// command's submission (the Cut-out tab comes up) until the engine is idle and the canvas
// has painted after it, against the same generation made through the facade alone in the same
// run (a library of its own over the window's workspace, source and statuses). The run
// stops with an error when the two cut-outs differ in any byte.
// Counters: window_s, facade_s, xFacade (window over facade), cores (the processors the
// process may run on: the engine's pools take one worker each); the aim is window_s at most
// 8 on eight cores.
#include "WindowBlock.h"

#include "canvas/KwZoomWidget.h"
#include "engine/SorvaneThread.h"
#include "model/KwModel.h"
#include "model/TsSourceImage.h"
#include "shell/TsMainWindow.h"

#include "Sorvane.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include <sched.h>

namespace {

using windowbench::BlockRun;

// What the window's generation read, copied so the facade repeats it.
struct CutOutInputs : windowbench::EngineValues {
    SvImageDescriptor workspace{};
    SvImageDescriptor source{};
    std::vector<std::uint8_t> statuses;
    int statusRowBytes = 0;
};

CutOutInputs windowInputs(KwModel& model)
{
    CutOutInputs in;
    static_cast<windowbench::EngineValues&>(in) = windowbench::engineValuesOf(model);
    model.workspaceDescriptor(&in.workspace);
    in.source = model.sourceImage()->descriptor();
    const QImage& status = model.statusQImage();
    in.statusRowBytes = int(status.bytesPerLine());
    in.statuses.assign(status.constBits(), status.constBits() + status.sizeInBytes());
    return in;
}

std::vector<std::uint8_t> bytesOf(const SvImageDescriptor& image)
{
    const auto* p = static_cast<const std::uint8_t*>(image.data);
    return {p, p + std::size_t(image.rowBytes) * std::size_t(image.height)};
}

// The facade's own generation over the window's inputs (the analysis and the statuses set
// first, untimed); seconds of SvGenerateMask alone, or a negative value when a call failed.
double facadeCutOut(const CutOutInputs& in, std::vector<std::uint8_t>& output)
{
    const SvImageDescriptor& w = in.workspace;
    output = bytesOf(in.source);
    SvImageDescriptor out = in.source;
    out.data = output.data();
    SvLibrary* library = SvInit();
    SvImage* status = SvNewStatusImage(library, w.width, w.height, w.rowBytes, w.pixelType, w.data);
    SvSession* session = SvBeginSession(library, w.width, w.height, w.rowBytes, w.pixelType, w.data);
    std::vector<std::uint8_t> statuses = in.statuses;
    const SvStatusRecord marks{0, 0, w.width, w.height, in.statusRowBytes, 0, statuses.data()};
    double seconds = -1;
    if (status && session && SvSetEdgeDetectionParameters(session, in.tolerance, in.edgeWidth, in.contrastAndTexture) == 0
        && SvAnalyseImage(session, nullptr) == 0 && SvBeginUndoStep(session) == 0
        && SvSetStatus(status, session, &marks) == 0) {
        const auto start = std::chrono::steady_clock::now();
        const int code = SvGenerateMask(nullptr, session, out, in.source, status, nullptr, 0, in.autoBlendWidth,
                                        in.blendRatio, nullptr, 0);
        if (code == 0)
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    SvFinish(library);
    return seconds;
}

int affinityCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

void BM_CutOutAtOneToEight_WindowVsFacade(benchmark::State& state)
{
    QString photo;
    TsMainWindow* window = windowbench::windowForCameraPhoto(state, photo, true);
    if (!window)
        return;
    if (!windowbench::openAnalysedAt(*window, photo, 8)) {
        state.SkipWithError("the photograph did not open analysed at 1:8");
        return;
    }
    KwModel* model = KwModel::instance();
    const QSizeF size = model->sourceImage()->displayImage().size();
    windowbench::submitLocalClick({size.width() / 2, size.height() / 2}, SvPixelStatus::Keep);
    windowbench::submitLocalClick({size.width() * 0.05, size.height() * 0.05}, SvPixelStatus::Delete);
    windowbench::waitForEngine(window->sorvaneThread(), 120000);
    const CutOutInputs inputs = windowInputs(*model);
    windowbench::PaintCounter paints;
    window->canvas()->installEventFilter(&paints);
    double windowTotal = 0, facadeTotal = 0;
    bool same = true, failed = false;
    for (auto _ : state) {
        const BlockRun run = windowbench::untilIdleAndPainted(*window, paints, [&] { model->generateMaskSlot(); });
        std::vector<std::uint8_t> facadeOutput;
        const double facade = facadeCutOut(inputs, facadeOutput);
        failed = failed || facade < 0;
        same = same && facadeOutput == bytesOf(model->workingImage()->descriptor());
        windowTotal += run.totalMs / 1000.0;
        facadeTotal += facade;
        state.SetIterationTime(run.totalMs / 1000.0);
    }
    window->canvas()->removeEventFilter(&paints);
    model->closeImage();
    windowbench::waitForEngine(window->sorvaneThread(), 120000);
    if (failed || !same) {
        state.SkipWithError(failed ? "the facade's generation failed" : "the window's and the facade's cut-outs differ");
        return;
    }
    const double n = double(state.iterations());
    state.counters["window_s"] = windowTotal / n;
    state.counters["facade_s"] = facadeTotal / n;
    state.counters["xFacade"] = windowTotal / facadeTotal;
    state.counters["cores"] = affinityCores();
}
BENCHMARK(BM_CutOutAtOneToEight_WindowVsFacade)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

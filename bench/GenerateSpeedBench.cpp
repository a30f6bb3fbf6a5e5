// The engine's whole job on real photographs of about 0.75, 4 and 12 megapixels, through
// the facade: begin a session, analyse, set a trimap (an ellipse of Keep in Delete with a
// Blend ring), generate the cut-out. Reported per size: the time of the analysis and of the
// generation, each as a ratio to one plain copy of the photograph in the same run
// ("vsCopy"), and the peak heap bytes the pass holds beyond what was live before it, as a
// ratio to the photograph's own bytes ("peakVsImage") and per pixel ("peakPerPixel"), with
// the bytes the library holds right after the analysis per pixel ("livePerPixel"; the
// status image is made after that measure) and the analysis's own peak per pixel
// ("analysePeakPerPixel").
//
// Heap bytes come from the counting operator new of HeapCounter.cpp.
#include "BenchTiming.h"
#include "EllipseTrimap.h"
#include "HeapCounter.h"
#include "support/Photos.h"

#include <Sorvane.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

using namespace benchtiming;

namespace {

using tessaro::testsupport::Photo;
using tessaro::testsupport::PhotoSize;

int quiet(std::uint8_t, int) { return 0; }

void analyseAndGenerate(benchmark::State& state, PhotoSize size)
{
    auto photo = tessaro::testsupport::loadStandardPhoto(size);
    if (!photo) {
        state.SkipWithError("photographs not installed (scripts/setup)");
        return;
    }
    const int w = photo->width, h = photo->height;
    std::vector<std::uint8_t> map = benchtrimap::ellipseTrimap(w, h);
    Photo output = *photo;

    double copy = 0, analyse = 0, generate = 0;
    double peak = 0, live = 0, analysePeak = 0;
    int code = SvResult::Ok;
    for (auto _ : state) {
        // Baseline: one plain copy of the photograph into the output.
        copy = secondsOf([&] { std::copy(photo->rgba.begin(), photo->rgba.end(), output.rgba.begin()); });
        const std::size_t before = benchheap::liveBytes();
        benchheap::resetPeak();
        SvLibrary* library = SvInit();
        SvSession* session = SvBeginSession(library, w, h, photo->rowBytes(), 1, photo->data());
        analyse = secondsOf([&] { code = SvAnalyseImage(session, &quiet); });
        live = double(benchheap::liveBytes() - before);
        analysePeak = double(benchheap::peakBytes() - before);
        SvImage* status = SvNewStatusImage(library, w, h, photo->rowBytes(), 1, photo->data());
        const SvStatusRecord record{0, 0, w, h, w, 0, map.data()};
        if (code == SvResult::Ok)
            code = SvSetStatus(status, session, &record);
        const SvImageDescriptor source{w, h, photo->rowBytes(), 1, photo->data()};
        const SvImageDescriptor out{w, h, output.rowBytes(), 1, output.data()};
        if (code == SvResult::Ok)
            generate = secondsOf([&] {
                code = SvGenerateMask(nullptr, session, out, source, status, nullptr, 0, 0.75f, 0.2f, nullptr, 0);
            });
        peak = double(benchheap::peakBytes() - before);
        SvFinish(library);
        state.SetIterationTime(analyse + generate);
    }
    if (code != SvResult::Ok) {
        state.SkipWithError("analysis or generation failed");
        return;
    }
    state.counters["MP"] = double(w) * h / 1e6;
    state.counters["analyse_s"] = analyse;
    state.counters["generate_s"] = generate;
    state.counters["analyseVsCopy"] = analyse / copy;
    state.counters["generateVsCopy"] = generate / copy;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peakVsImage"] = peak / double(photo->rgba.size());
    state.counters["peakPerPixel"] = peak / (double(w) * h);
    state.counters["livePerPixel"] = live / (double(w) * h);
    state.counters["analysePeakPerPixel"] = analysePeak / (double(w) * h);
    state.SetLabel(tessaro::testsupport::photoSizeName(size));
}

BENCHMARK_CAPTURE(analyseAndGenerate, small, PhotoSize::Small)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(analyseAndGenerate, medium, PhotoSize::Medium)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(analyseAndGenerate, large, PhotoSize::Large)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

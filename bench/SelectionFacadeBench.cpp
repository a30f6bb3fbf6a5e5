// The selection entries of the facade on an analysed 4-megapixel photograph: a Local and a
// Global stroke, auto complex after the Local stroke, and a whole-image auto fill. Each is
// printed as a ratio to the analysis of the same photograph (timed once, in this process)
// and to one read pass over its pixels (timed in the same iterations). Every iteration
// undoes what it did, outside the timed part, so all start from the same status.
//
// BM_FirstLocalStrokeAfterAnalysis: the first Local stroke on a new session right after its
// analysis, at the strength given (its partition level differs from the analysis's, so the
// stroke asks for another level), timed with later strokes of the same strength in the same
// iteration: "first_ms", "later_ms" and their ratio "firstXLater".
#include "BenchTiming.h"
#include "support/Photos.h"

#include <Sorvane.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

using namespace benchtiming;

namespace {


struct AnalysedPhoto {
    tessaro::testsupport::Photo photo;
    SvLibrary* library = nullptr;
    SvSession* session = nullptr;
    SvImage* status = nullptr;
    double analysisSeconds = 0.0;
    bool ready = false;

    AnalysedPhoto()
    {
        auto loaded = tessaro::testsupport::loadStandardPhoto(tessaro::testsupport::PhotoSize::Medium);
        if (!loaded)
            return;
        photo = std::move(*loaded);
        library = SvInit();
        session = SvBeginSession(library, photo.width, photo.height, photo.rowBytes(), 1, photo.data());
        status = SvNewStatusImage(library, photo.width, photo.height, photo.rowBytes(), 1, photo.data());
        if (session == nullptr || status == nullptr)
            return;
        const auto t0 = Clock::now();
        const int code = SvAnalyseImage(session, nullptr);
        analysisSeconds = seconds(t0, Clock::now());
        // Delete strokes in the upper left, so that auto complex has a class to compete with.
        const SvStatusRecord deleteStroke{photo.width / 8, photo.height / 8, 64, 64, 64, 0, nullptr};
        ready = code == 0 && SvBeginUndoStep(session) == 0
             && SvSelect(0, status, session, &deleteStroke, 4, 15, 1.0f, nullptr) == 0;
    }
    ~AnalysedPhoto() { SvFinish(library); }

    // A 24 x 24 stroke at the image centre.
    SvStatusRecord centreStroke() const
    {
        return SvStatusRecord{photo.width / 2 - 12, photo.height / 2 - 12, 24, 24, 24, 0, nullptr};
    }

    // The time of one pass reading every pixel.
    double readPass() const
    {
        const auto t0 = Clock::now();
        std::uint64_t sum = 0;
        const std::uint8_t* p = photo.data();
        for (std::size_t i = 0; i < photo.rgba.size(); i += 4)
            sum += p[i + 1];
        benchmark::DoNotOptimize(sum);
        return seconds(t0, Clock::now());
    }
};

AnalysedPhoto& analysedPhoto()
{
    static AnalysedPhoto p;
    return p;
}

enum Work { LocalStroke, GlobalStroke, AutoComplexAfterLocal, WholeImageAutoFill };

void BM_SelectionOnAnalysedPhoto(benchmark::State& state)
{
    AnalysedPhoto& p = analysedPhoto();
    if (!p.ready) {
        state.SkipWithError("photograph not installed or not analysed");
        return;
    }
    const auto work = static_cast<Work>(state.range(0));
    const SvStatusRecord stroke = p.centreStroke();
    // The first stroke at this strength builds the partition: not part of any timing.
    SvBeginUndoStep(p.session);
    SvSelect(1, p.status, p.session, &stroke, 2, 15, 1.0f, nullptr);
    SvUndo(p.session);

    double workTime = 0.0, readTime = 0.0;
    for (auto _ : state) {
        readTime += p.readPass();
        SvBeginUndoStep(p.session);
        Clock::time_point t0 = Clock::now();
        int code = 0;
        switch (work) {
        case LocalStroke: code = SvSelect(1, p.status, p.session, &stroke, 2, 15, 1.0f, nullptr); break;
        case GlobalStroke: code = SvSelect(2, p.status, p.session, &stroke, 2, 15, 1.0f, nullptr); break;
        case AutoComplexAfterLocal:
            code = SvSelect(1, p.status, p.session, &stroke, 2, 15, 1.0f, nullptr);
            t0 = Clock::now();
            code |= SvAutoComplex(p.status, p.session, 1.0f, nullptr);
            break;
        case WholeImageAutoFill: code = SvAutoFill(p.status, p.session, nullptr, 4, 1.0f); break;
        }
        const double t = seconds(t0, Clock::now());
        SvUndo(p.session);
        if (code != 0) {
            state.SkipWithError("a selection entry failed");
            return;
        }
        workTime += t;
        state.SetIterationTime(t);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["vs_analysis"] = workTime / n / p.analysisSeconds;
    state.counters["vs_read_pass"] = workTime / readTime;
}
BENCHMARK(BM_SelectionOnAnalysedPhoto)
    ->ArgName("work")
    ->Arg(LocalStroke)
    ->Arg(GlobalStroke)
    ->Arg(AutoComplexAfterLocal)
    ->Arg(WholeImageAutoFill)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FirstLocalStrokeAfterAnalysis(benchmark::State& state)
{
    static const auto photo = tessaro::testsupport::loadStandardPhoto(tessaro::testsupport::PhotoSize::Medium);
    if (!photo) {
        state.SkipWithError("photograph not installed");
        return;
    }
    const float strength = static_cast<float>(state.range(0));
    auto& pixels = const_cast<tessaro::testsupport::Photo&>(*photo);
    const SvStatusRecord stroke{photo->width / 2 - 12, photo->height / 2 - 12, 24, 24, 24, 0, nullptr};
    constexpr int kLater = 5;
    double first = 0.0, later = 0.0;
    for (auto _ : state) {
        SvLibrary* library = SvInit();
        SvSession* session = SvBeginSession(library, photo->width, photo->height, photo->rowBytes(), 1, pixels.data());
        SvImage* status = SvNewStatusImage(library, photo->width, photo->height, photo->rowBytes(), 1, pixels.data());
        int code = SvAnalyseImage(session, nullptr);
        auto timedStroke = [&] {
            code |= SvBeginUndoStep(session);
            const auto t0 = Clock::now();
            code |= SvSelect(1, status, session, &stroke, 2, 15, strength, nullptr);
            const double t = seconds(t0, Clock::now());
            SvUndo(session);
            return t;
        };
        const double t = timedStroke();
        for (int i = 0; i < kLater; ++i)
            later += timedStroke();
        SvFinish(library);
        if (code != 0) {
            state.SkipWithError("analysis or stroke failed");
            return;
        }
        first += t;
        state.SetIterationTime(t);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_ms"] = first / n * 1e3;
    state.counters["later_ms"] = later / (n * kLater) * 1e3;
    state.counters["firstXLater"] = first / n / (later / (n * kLater));
}
BENCHMARK(BM_FirstLocalStrokeAfterAnalysis)
    ->ArgName("strength")
    ->Arg(1)
    ->Arg(3)
    ->Arg(15)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

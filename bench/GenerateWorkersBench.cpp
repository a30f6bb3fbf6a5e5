// Generate Mask on one worker and on eight, in the same run, through the facade alone, where
// most of the photograph is to be blended: a Keep ellipse over the middle, Delete along the
// top, the rest (about 62 % of the pixels) Blend or left unmarked. The photograph is analysed
// once (eight workers); each generation starts from the same output bytes. Counters:
// gen1_s, gen8_s and x8over1 (one worker's time over eight's: the target is at least 4);
// the run stops with an error when the two cut-outs differ in any byte.
#include "BenchTiming.h"
#include "MosaicPhoto.h"
#include "WorkerRuns.h"

#include <Sorvane.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace benchtiming;

namespace {

int quietReports(std::uint8_t, int) { return 0; }

// Keep inside the ellipse, Delete over the top seventh, `rest` (Blend 8 or Unassigned 1)
// everywhere else.
std::vector<std::uint8_t> mostlyOpenTrimap(int w, int h, std::uint8_t rest)
{
    std::vector<std::uint8_t> map(std::size_t(w) * std::size_t(h), rest);
    const double cy = h * 0.55, cx = w / 2.0, ay = h * 0.3, ax = w * 0.25;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            std::uint8_t& m = map[std::size_t(r) * std::size_t(w) + std::size_t(c)];
            if (r < h / 7)
                m = 4;
            else if (std::hypot((r - cy) / ay, (c - cx) / ax) < 1.0)
                m = 2;
        }
    return map;
}

void generateOnWorkers(benchmark::State& state)
{
    const int size = int(state.range(0));
    const std::uint8_t rest = std::uint8_t(state.range(1));
    const auto& photo = benchphotos::cachedPhotoOfSize(size);
    if (!photo) {
        state.SkipWithError("photographs not installed (scripts/setup)");
        return;
    }
    const int w = photo->width, h = photo->height;
    std::vector<std::uint8_t> map = mostlyOpenTrimap(w, h, rest);
    std::vector<std::uint8_t> pixels = photo->rgba;   // the session's source, kept while it lives
    double one = 0, many = 0;
    bool same = true;
    int code = SvResult::Ok;
    for (auto _ : state) {
        SvLibrary* library = SvInit();
        SvSession* session = SvBeginSession(library, w, h, photo->rowBytes(), 1, pixels.data());
        code = workerruns::withWorkers(workerruns::kManyWorkers, [&] { return SvAnalyseImage(session, &quietReports); });
        SvImage* status = SvNewStatusImage(library, w, h, photo->rowBytes(), 1, pixels.data());
        const SvStatusRecord record{0, 0, w, h, w, 0, map.data()};
        if (code == SvResult::Ok)
            code = SvSetStatus(status, session, &record);
        const SvImageDescriptor source{w, h, photo->rowBytes(), 1, pixels.data()};
        auto generate = [&](int workers, std::vector<std::uint8_t>& out) {
            out = pixels;
            const SvImageDescriptor o{w, h, photo->rowBytes(), 1, out.data()};
            return secondsOf([&] {
                workerruns::withWorkers(workers, [&] {
                    if (code == SvResult::Ok)
                        code = SvGenerateMask(nullptr, session, o, source, status, nullptr, 0, 0.75f, 0.2f, nullptr, 0);
                    return 0;
                });
            });
        };
        std::vector<std::uint8_t> outOne, outMany;
        one = generate(1, outOne);
        many = generate(workerruns::kManyWorkers, outMany);
        same = outOne == outMany;
        SvFinish(library);
        state.SetIterationTime(one + many);
    }
    if (code != SvResult::Ok) {
        state.SkipWithError("analysis or generation failed");
        return;
    }
    if (!same) {
        state.SkipWithError("the cut-outs of one and eight workers differ");
        return;
    }
    state.counters["MP"] = double(w) * h / 1e6;
    state.counters["gen1_s"] = one;
    state.counters["gen8_s"] = many;
    state.counters["x8over1"] = one / many;
    state.SetLabel(std::string(benchphotos::sizeName(size)) + (rest == 8 ? ", Blend" : ", unmarked"));
}

// Sizes 1 (4 MP) and the 48 MP mosaic; the rest Blend (8) or unmarked (1).
BENCHMARK(generateOnWorkers)
    ->ArgsProduct({{1, benchphotos::kMosaicSize}, {8, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

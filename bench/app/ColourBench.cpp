// The colour workspace on the 4 MP photograph at divisor 1: a distribution rebuild (hue /
// lightness, the pair that converts every pixel) at 5 and 8 colour bits, and a full 2-D
// highlight run on its thread. xConvert is the time over one plain pass that only converts
// every pixel to hue, lightness and saturation, measured in the same run.

#include "colour/ColourDistribution.h"
#include "model/HighlightThread.h"

#include "support/Photos.h"

#include <Sorvane.h>
#include <colourSpace/Channel.h>
#include <colourSpace/RgbToHsl.h>

#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using namespace tessaro::testsupport;

double secondsOf(const auto& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Workspace {
    QImage pixels;
    QImage status;
};

const Workspace& workspace()
{
    static const Workspace w = [] {
        Workspace made;
        const std::optional<Photo> photo = loadStandardPhoto(PhotoSize::Medium);
        if (!photo)
            return made;
        made.pixels = QImage(photo->width, photo->height, QImage::Format_ARGB32);
        for (int y = 0; y < photo->height; ++y) {
            const std::uint8_t* p = photo->data() + y * photo->rowBytes();
            auto* row = reinterpret_cast<QRgb*>(made.pixels.scanLine(y));
            for (int x = 0; x < photo->width; ++x, p += 4)
                row[x] = qRgba(p[0], p[1], p[2], p[3]);
        }
        // Unassigned with a Keep block: the statuses viewed leave the block out.
        made.status = QImage(photo->width, photo->height, QImage::Format_Indexed8);
        made.status.fill(SvPixelStatus::Unassigned);
        for (int y = photo->height / 4; y < photo->height / 2; ++y)
            std::fill_n(made.status.scanLine(y) + photo->width / 4, photo->width / 4, uchar(SvPixelStatus::Keep));
        return made;
    }();
    return w;
}

/// The best of a few passes converting every pixel, nothing stored.
double convertSeconds(const QImage& pixels)
{
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        unsigned sum = 0;
        best = std::min(best, secondsOf([&] {
            for (int y = 0; y < pixels.height(); ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
                for (int x = 0; x < pixels.width(); ++x) {
                    std::uint8_t px[3] = {std::uint8_t(qRed(row[x])), std::uint8_t(qGreen(row[x])),
                                          std::uint8_t(qBlue(row[x]))};
                    Dv::colour::rgbToHsl(px);
                    sum += px[0] + px[1] + px[2];
                }
            }
        }));
        benchmark::DoNotOptimize(sum);
    }
    return best;
}

const Workspace* workspaceOrSkip(benchmark::State& state)
{
    const Workspace& w = workspace();
    if (!w.pixels.isNull())
        return &w;
    state.SkipWithError("photograph not installed");
    return nullptr;
}

/// Times work once per iteration and reports the mean against a plain conversion pass.
void run(benchmark::State& state, const Workspace& w, const auto& work)
{
    double total = 0;
    for (auto _ : state) {
        const double t = secondsOf(work);
        state.SetIterationTime(t);
        total += t;
    }
    const double convert = convertSeconds(w.pixels);
    const double mean = total / double(state.iterations());
    state.counters["ms"] = mean * 1e3;
    state.counters["convert_ms"] = convert * 1e3;
    state.counters["xConvert"] = mean / convert;
}

void BM_DistributionRebuild(benchmark::State& state)
{
    const Workspace* w = workspaceOrSkip(state);
    if (!w)
        return;
    ColourDistribution distribution;
    distribution.setChannels(Dv::colour::hue, Dv::colour::lightness);
    distribution.setColourBits(int(state.range(0)));
    distribution.setStatusesMask(SvPixelStatus::Unassigned | SvPixelStatus::Keep);
    run(state, *w, [&] {
        distribution.build({w->pixels, w->status, {}});
        benchmark::DoNotOptimize(distribution.bins().size());
    });
    state.counters["bins"] = double(distribution.bins().size());
}
BENCHMARK(BM_DistributionRebuild)->Arg(5)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Highlight2D(benchmark::State& state)
{
    const Workspace* w = workspaceOrSkip(state);
    if (!w)
        return;
    Set2DThread thread;
    thread.horizontalChannel = Dv::colour::hue;
    thread.verticalChannel = Dv::colour::lightness;
    for (int v = 100; v < 200; ++v)
        for (int h = 0; h < 256; h += 2)
            thread.selection.setPixel(h, v, 1);
    QImage result(w->pixels.size(), QImage::Format_Mono);
    result.fill(0);
    run(state, *w, [&] {
        thread.startOver(result, w->pixels, w->status, {}, w->pixels.rect(), SvPixelStatus::Unassigned);
        thread.join();
        benchmark::DoNotOptimize(thread.resultImage.constBits());
    });
}
BENCHMARK(BM_Highlight2D)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

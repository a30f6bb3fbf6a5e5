// What a Local stroke takes over the segments of the banded flood (what the analysis does from
// two million pixels on) and over those of the one flood of the whole image, on photographs
// whose regions are known: the synthetic cells photographs (bench/CellsPhoto.h) at 4, 12 and
// 48 MP, and the cut-out composites (bench/CutoutComposite.h) scaled up to 3 and 4.9 MP.
//
// Each image is analysed once (eight workers); both floods then come from its edge image, both
// through the clean-up, and are put in turn into the session's segment labels. Over each, the
// same strokes run through the facade as a Keep Local click of the window at strength 0 (a
// disc of radius 5, SvSelect Local, every class may be overwritten, the image Blend before each
// stroke): one at the image's centre, then one near each point of a 6 x 6 grid, each moved to
// where its disc lies well inside one known region. A stroke's error is what it took wrongly
// (pixels of another known region marked Keep) plus what it missed (pixels of its own region
// not marked Keep), as a share of the image; the soft pixels of a composite's edge (alpha
// strictly between 0 and 1) count neither way.
//
// Counters, in per cent of the image: "errOne" and "errBands", the mean error of a stroke over
// each flood's segments; "takenOne" and "takenBands", the mean wrongly taken part of it;
// "diffMean", errBands - errOne; "diffWorst", the largest difference of one stroke and
// "diffCentre" the centre stroke's; then "worseOver05", the strokes whose bands' error exceeds
// the one flood's by more than 0.5 % of the image, "differ", the strokes whose Keep pixels are
// not the same over both, and "strokes". With TESSARO_STROKE_LINES set, every stroke whose
// error differs by more than 0.1 % of the image is listed on the standard error stream.
#include "CellsPhoto.h"
#include "CutoutComposite.h"
#include "OneFlood.h"
#include "WorkerRuns.h"
#include "support/Photos.h"

#include "classification/ClassificationState.h"
#include "segmentation/SegmentLabelCleanup.h"
#include "segmentation/SegmentLabels.h"
#include "session/SvInSession.h"

#include <Sorvane.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using tessaro::testsupport::Photo;

constexpr int kDiscRadius = 5;
constexpr int kClearRadius = 7;    // a stroke's whole disc and a margin lie in its region
constexpr int kSearchRadius = 60;  // how far a grid point may move to find such a place
constexpr int kGrid = 6;
constexpr std::uint8_t kKeepClass = 2, kBlendClass = 8, kEveryClass = 15;

int silent(std::uint8_t, int) { return 0; }

// A photograph and its known regions, row by row: 0, 1, ... or -1 where a pixel counts for
// no region.
struct StrokeCase {
    Photo photo;
    std::vector<std::int32_t> truth;
    std::string name;
};

// Bilinear scaling of interleaved channels by factor (pixel centres aligned).
template <class T>
std::vector<T> scaledUp(const std::vector<T>& in, int width, int height, int channels, int outWidth, int outHeight)
{
    std::vector<T> out(std::size_t(outWidth) * std::size_t(outHeight) * std::size_t(channels));
    const double fy = double(height) / outHeight, fx = double(width) / outWidth;
    for (int r = 0; r < outHeight; ++r) {
        const double y = std::clamp((r + 0.5) * fy - 0.5, 0.0, double(height - 1));
        const int y0 = int(y), y1 = std::min(y0 + 1, height - 1);
        const double wy = y - y0;
        for (int c = 0; c < outWidth; ++c) {
            const double x = std::clamp((c + 0.5) * fx - 0.5, 0.0, double(width - 1));
            const int x0 = int(x), x1 = std::min(x0 + 1, width - 1);
            const double wx = x - x0;
            for (int k = 0; k < channels; ++k) {
                const auto at = [&](int yy, int xx) {
                    return double(in[(std::size_t(yy) * std::size_t(width) + std::size_t(xx)) * std::size_t(channels) + std::size_t(k)]);
                };
                const double v = (1 - wy) * ((1 - wx) * at(y0, x0) + wx * at(y0, x1)) + wy * ((1 - wx) * at(y1, x0) + wx * at(y1, x1));
                out[(std::size_t(r) * std::size_t(outWidth) + std::size_t(c)) * std::size_t(channels) + std::size_t(k)] =
                    std::is_integral_v<T> ? T(std::lround(v)) : T(v);
            }
        }
    }
    return out;
}

std::optional<StrokeCase> compositeCase(int backgroundIndex, int scaleTenths)
{
    using namespace cutoutcomposite;
    const auto& names = tessaro::testsupport::photoNames();
    const auto foreground = tessaro::testsupport::loadPhoto(names[2], kWidth, kHeight);   // "ColorfulCups"
    const auto background = tessaro::testsupport::loadPhoto(names[std::size_t(backgroundIndex)], kWidth, kHeight);
    if (!foreground || !background || foreground->width != kWidth || background->width != kWidth)
        return std::nullopt;
    const std::vector<float> alpha = foregroundAlpha();
    const Photo small = composite(*foreground, *background, alpha);
    const int width = kWidth * scaleTenths / 10, height = kHeight * scaleTenths / 10;
    StrokeCase c;
    c.photo.width = width;
    c.photo.height = height;
    c.photo.rgba = scaledUp(small.rgba, kWidth, kHeight, 4, width, height);
    const std::vector<float> bigAlpha = scaledUp(alpha, kWidth, kHeight, 1, width, height);
    c.truth.resize(bigAlpha.size());
    for (std::size_t n = 0; n < bigAlpha.size(); ++n)
        c.truth[n] = bigAlpha[n] >= 1.0f ? 1 : bigAlpha[n] <= 0.0f ? 0 : -1;
    c.name = names[std::size_t(backgroundIndex)] + " x" + std::to_string(scaleTenths / 10) + "." +
             std::to_string(scaleTenths % 10) + " (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    return c;
}

StrokeCase cellsCase(int width, int height, bool faint)
{
    const benchphotos::CellsContrast contrast = faint ? benchphotos::CellsContrast{28.0, 9.0} : benchphotos::CellsContrast{};
    benchphotos::CellsPhoto cells = benchphotos::cellsPhoto(width, height, 160.0, contrast, 2026);
    return {std::move(cells.photo), std::move(cells.region),
            std::string(faint ? "faint " : "") + "cells " + std::to_string(width) + " x " + std::to_string(height)};
}

// ---- strokes ------------------------------------------------------------------------------

struct Point {
    int row, column;
};

bool clearAround(const StrokeCase& c, Point p)
{
    const int w = c.photo.width, h = c.photo.height;
    if (p.row < kClearRadius || p.column < kClearRadius || p.row + kClearRadius >= h || p.column + kClearRadius >= w)
        return false;
    const std::int32_t region = c.truth[std::size_t(p.row) * std::size_t(w) + std::size_t(p.column)];
    for (int r = p.row - kClearRadius; r <= p.row + kClearRadius; ++r)
        for (int k = p.column - kClearRadius; k <= p.column + kClearRadius; ++k)
            if (c.truth[std::size_t(r) * std::size_t(w) + std::size_t(k)] != region || region < 0)
                return false;
    return true;
}

// The nearest place to p, ring by ring, whose disc lies well inside one region.
std::optional<Point> clearPlaceNear(const StrokeCase& c, Point p)
{
    for (int d = 0; d <= kSearchRadius; ++d)
        for (int r = p.row - d; r <= p.row + d; ++r)
            for (int k = p.column - d; k <= p.column + d; ++k)
                if ((std::abs(r - p.row) == d || std::abs(k - p.column) == d) && clearAround(c, {r, k}))
                    return Point{r, k};
    return std::nullopt;
}

std::vector<Point> strokePoints(const StrokeCase& c)
{
    const int w = c.photo.width, h = c.photo.height;
    std::vector<Point> wanted{{h / 2, w / 2}};
    for (int i = 0; i < kGrid; ++i)
        for (int j = 0; j < kGrid; ++j)
            wanted.push_back({int((i + 0.5) * h / kGrid), int((j + 0.5) * w / kGrid)});
    std::vector<Point> points;
    for (const Point p : wanted)
        if (const auto q = clearPlaceNear(c, p))
            points.push_back(*q);
    return points;
}

std::vector<std::uint8_t> discMask()
{
    constexpr int side = 2 * kDiscRadius + 1;
    std::vector<std::uint8_t> disc(side * side);
    for (int r = 0; r < side; ++r)
        for (int k = 0; k < side; ++k)
            disc[std::size_t(r * side + k)] =
                (r - kDiscRadius) * (r - kDiscRadius) + (k - kDiscRadius) * (k - kDiscRadius) <= kDiscRadius * kDiscRadius;
    return disc;
}

// What one stroke did: its wrong and missed pixels and a hash of the Keep pixels it marked.
struct StrokeResult {
    std::int64_t taken = 0, missed = 0;
    std::uint64_t hash = 1469598103934665603ull;
};

// The session with its image analysed and a status image, all Blend.
class StrokeSession {
public:
    explicit StrokeSession(const Photo& photo)
        : library_(SvInit()), photo_(photo), blend_(std::size_t(photo.width) * std::size_t(photo.height), kBlendClass)
    {
        auto* data = const_cast<std::uint8_t*>(photo.data());
        session_ = SvBeginSession(library_, photo.width, photo.height, photo.rowBytes(), 1, data);
        status_ = SvNewStatusImage(library_, photo.width, photo.height, photo.rowBytes(), 1, data);
        ready_ = session_ && status_
                 && workerruns::withWorkers(workerruns::kManyWorkers, [&] { return SvAnalyseImage(session_, &silent); }) == SvResult::Ok
                 && reset(0, 0, photo.width, photo.height);
    }
    ~StrokeSession() { SvFinish(library_); }
    StrokeSession(const StrokeSession&) = delete;
    StrokeSession& operator=(const StrokeSession&) = delete;

    bool ready() const { return ready_; }
    sorvane::ClassificationState& state() { return static_cast<SvInSession*>(session_)->state(); }

    // A Keep Local click at p over the current segment labels, measured against truth, the
    // statuses Blend again afterwards.
    std::optional<StrokeResult> stroke(Point p, const std::vector<std::int32_t>& truth, std::int64_t regionSize)
    {
        static const std::vector<std::uint8_t> disc = discMask();
        const SvStatusRecord record{p.column - kDiscRadius, p.row - kDiscRadius, 2 * kDiscRadius + 1, 2 * kDiscRadius + 1,
                                    2 * kDiscRadius + 1, 0, const_cast<std::uint8_t*>(disc.data())};
        if (SvSelect(SvSelectMode::Local, status_, session_, &record, kKeepClass, kEveryClass, 0.0f, nullptr) != SvResult::Ok)
            return std::nullopt;
        const std::int32_t region = truth[std::size_t(p.row) * std::size_t(photo_.width) + std::size_t(p.column)];
        StrokeResult out;
        std::int64_t kept = 0;
        const SvSession& s = *session_;
        for (int r = s.dirtyY; r < s.dirtyY + s.dirtyHeight; ++r)
            for (int k = s.dirtyX; k < s.dirtyX + s.dirtyWidth; ++k) {
                const auto* row = static_cast<const std::uint8_t*>(status_->data) + std::ptrdiff_t(r) * status_->rowBytes;
                if ((row[k] & kEveryClass) != kKeepClass)
                    continue;
                const std::int32_t t = truth[std::size_t(r) * std::size_t(photo_.width) + std::size_t(k)];
                kept += t == region;
                out.taken += t >= 0 && t != region;
                out.hash = (out.hash ^ std::uint64_t(std::int64_t(r) * photo_.width + k)) * 1099511628211ull;
            }
        out.missed = regionSize - kept;
        if (!reset(s.dirtyX, s.dirtyY, s.dirtyWidth, s.dirtyHeight))
            return std::nullopt;
        return out;
    }

private:
    bool reset(int x, int y, int width, int height)
    {
        const SvStatusRecord block{x, y, width, height, photo_.width, 0, blend_.data()};
        return width == 0 || SvSetStatus(status_, session_, &block) == SvResult::Ok;
    }

    SvLibrary* library_;
    const Photo& photo_;
    std::vector<std::uint8_t> blend_;
    SvSession* session_ = nullptr;
    SvImage* status_ = nullptr;
    bool ready_ = false;
};

struct BothFrames {
    benchprep::FloodedFrame one, bands;
};

// The banded labels the analysis left, checked against the banded flood rebuilt from the edge
// image, and the one flood of the same edge image; nullopt when the rebuilt ones differ.
std::optional<BothFrames> bothFrames(sorvane::ClassificationState& st)
{
    // (Frames are built whole: assigning a blitz array copies elements into the target.)
    const benchprep::FloodedFrame bands{st.segmentLabelFrame.copy(), st.segmentCount};
    workerruns::withWorkers(workerruns::kManyWorkers, [&] { sorvane::classification::buildSegmentLabels(st, true, sorvane::ProgressRange()); });
    const benchprep::FloodedFrame one = benchprep::oneFloodFrame(st);
    sorvane::cleanSegmentLabels(st.params.imageTol, st.imageBox, st.segmentLabelFrame, st.segmentCount);
    if (st.segmentCount != bands.count || blitz::any(st.segmentLabelFrame != bands.frame))
        return std::nullopt;
    return BothFrames{one, bands};
}

void useLabels(sorvane::ClassificationState& st, const benchprep::FloodedFrame& f)
{
    st.segmentLabelFrame = f.frame;   // in place: segmentLabels is a view of it
    st.segmentCount = f.count;
}

void strokesOverBothFloods(benchmark::State& state, const StrokeCase& c)
{
    state.SetLabel(c.name);
    StrokeSession session(c.photo);
    if (!session.ready()) {
        state.SkipWithError("analysis failed");
        return;
    }
    sorvane::ClassificationState& st = session.state();
    const std::optional<BothFrames> frames = bothFrames(st);
    if (!frames) {
        state.SkipWithError("the analysis's segment labels are not the banded flood's");
        return;
    }
    std::vector<std::int64_t> regionSize;
    for (const std::int32_t t : c.truth)
        if (t >= 0) {
            regionSize.resize(std::max(regionSize.size(), std::size_t(t) + 1), 0);
            ++regionSize[std::size_t(t)];
        }
    const std::vector<Point> points = strokePoints(c);
    const double pixels = double(c.photo.width) * double(c.photo.height);
    for (auto _ : state) {
        std::array<std::vector<StrokeResult>, 2> results;
        for (int f = 0; f < 2; ++f) {
            useLabels(st, f == 0 ? frames->one : frames->bands);
            for (const Point p : points) {
                const std::int32_t region = c.truth[std::size_t(p.row) * std::size_t(c.photo.width) + std::size_t(p.column)];
                const auto r = session.stroke(p, c.truth, regionSize[std::size_t(region)]);
                if (!r) {
                    state.SkipWithError("a stroke failed");
                    return;
                }
                results[std::size_t(f)].push_back(*r);
            }
        }
        double errOne = 0, errBands = 0, takenOne = 0, takenBands = 0, worst = -100, centre = 0;
        int worse = 0, differ = 0;
        const bool lines = std::getenv("TESSARO_STROKE_LINES") != nullptr;
        for (std::size_t n = 0; n < points.size(); ++n) {
            const StrokeResult& a = results[0][n];
            const StrokeResult& b = results[1][n];
            const double ea = 100.0 * double(a.taken + a.missed) / pixels, eb = 100.0 * double(b.taken + b.missed) / pixels;
            errOne += ea, errBands += eb;
            takenOne += 100.0 * double(a.taken) / pixels, takenBands += 100.0 * double(b.taken) / pixels;
            worst = std::max(worst, eb - ea);
            centre = n == 0 ? eb - ea : centre;
            worse += eb - ea > 0.5;
            if (lines && std::abs(eb - ea) > 0.1)
                std::fprintf(stderr, "%s stroke %zu at (%d, %d): one taken %lld missed %lld, bands taken %lld missed %lld\n",
                             c.name.c_str(), n, points[n].row, points[n].column, (long long)a.taken, (long long)a.missed,
                             (long long)b.taken, (long long)b.missed);
            differ += a.hash != b.hash;
        }
        const double strokes = double(points.size());
        state.counters["errOne"] = errOne / strokes;
        state.counters["errBands"] = errBands / strokes;
        state.counters["takenOne"] = takenOne / strokes;
        state.counters["takenBands"] = takenBands / strokes;
        state.counters["diffMean"] = (errBands - errOne) / strokes;
        state.counters["diffWorst"] = worst;
        state.counters["diffCentre"] = centre;
        state.counters["worseOver05"] = worse;
        state.counters["differ"] = differ;
        state.counters["strokes"] = strokes;
    }
    useLabels(st, frames->bands);
}

void BM_FloodStrokesCells(benchmark::State& state)
{
    const StrokeCase c = cellsCase(int(state.range(0)), int(state.range(1)), state.range(2) != 0);
    strokesOverBothFloods(state, c);
}
BENCHMARK(BM_FloodStrokesCells)
    ->ArgNames({"width", "height", "faint"})
    ->ArgsProduct({{2560}, {1600}, {0, 1}})
    ->ArgsProduct({{4240}, {2832}, {0, 1}})
    ->Args({8000, 6000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The backgrounds of GenerateQualityBench: "BytheWater", "ColdRipple", "DarkestHour",
// "FallenLeaf", "Kite"; scaled 2.5 and 3.2 times.
void BM_FloodStrokesComposite(benchmark::State& state)
{
    const std::optional<StrokeCase> c = compositeCase(int(state.range(0)), int(state.range(1)));
    if (!c) {
        state.SkipWithError("photographs not installed (scripts/setup)");
        return;
    }
    strokesOverBothFloods(state, *c);
}
BENCHMARK(BM_FloodStrokesComposite)
    ->ArgNames({"background", "scaleTenths"})
    ->ArgsProduct({{0, 1, 3, 5, 7}, {25, 32}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

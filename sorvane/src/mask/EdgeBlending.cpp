#include "mask/EdgeBlending.h"

#include "image/ArrayBoxes.h"
#include "matting/PaletteSearch.h"
#include "morphology/PercentileFilter.h"
#include "pool/ProcessorCount.h"
#include "pool/WorkerPool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace dravik::matting {

using sorvane::FloatPoint;
using sorvane::IntBox;
using sorvane::IntPoint;

namespace {

constexpr std::uint8_t kKeep = 2;
constexpr std::uint8_t kDelete = 4;
constexpr std::uint8_t kStage = 0x80;
constexpr std::uint8_t kDone = 0x40;

// How output rows (or columns) map to work rows of the box lo..hi, for one scale.
struct AxisMap {
    std::vector<int> nearest;   // nearest work cell below the pixel centre: the Keep test of borrowing
    std::vector<int> centre;    // the work cell holding the pixel centre: whether it blends, neighbour tests
    std::vector<int> first, second;
    std::vector<float> firstWeight, secondWeight;

    AxisMap(int outLow, int outHigh, float s, int lo, int hi)
    {
        const std::size_t n = outHigh >= outLow ? static_cast<std::size_t>(outHigh - outLow + 1) : 0;
        nearest.resize(n);
        centre.resize(n);
        first.resize(n);
        second.resize(n);
        firstWeight.resize(n);
        secondWeight.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            const float p = static_cast<float>(outLow + static_cast<int>(k)) + 0.5f;
            const float u = p / s;
            nearest[k] = std::clamp(static_cast<int>(std::floor(u - 0.5f)), lo, hi);
            centre[k] = std::clamp(static_cast<int>(u), lo, hi);
            const int i0 = std::clamp(static_cast<int>(std::floor(u - 0.5f)), lo, hi);
            const int i1 = std::clamp(static_cast<int>(std::floor(u + 0.5f)), lo, hi);
            first[k] = i0;
            second[k] = i1;
            firstWeight[k] = i0 == i1 ? 1.0f : static_cast<float>(i1) + 0.5f - u;
            secondWeight[k] = 1.0f - firstWeight[k];
        }
    }
};

template <class C> using Plane = std::array<blitz::Array<C, 2>, 3>;

// The 3x3 median of each channel of plane over box; the plane's one-pixel ring is filled
// from the box's edges first. The checkpoint after each channel goes to report.
template <class C, class Report>
void medianOfChannels(Plane<C>& plane, blitz::Array<C, 2>& scratch, const IntBox& box, Report&& report)
{
    blitz::Array<int, 2> element(3, 3);
    element = 1;
    element.reindexSelf(IntPoint(-1, -1));
    for (int ch = 0; ch < 3; ++ch) {
        blitz::Array<C, 2>& channel = plane[static_cast<std::size_t>(ch)];
        sorvane::extendBoxEdges(channel, box);
        sorvane::percentileFilter(element, scratch, channel, 0.5f, 0, std::numeric_limits<C>::max());
        sorvane::copyOverBox(channel, scratch, box);
        report();
    }
}

// The output pixels of the work box at this scale, inside output and source.
template <class Pixel>
IntBox outputBoxOf(const IntBox& workBox, float sr, float sc, const blitz::Array<Pixel, 2>& output,
                   const blitz::Array<Pixel, 2>& source)
{
    if (sorvane::isBoxEmpty(workBox))
        return IntBox();
    const IntPoint lower(static_cast<int>(static_cast<float>(workBox.lower[0]) * sr),
                         static_cast<int>(static_cast<float>(workBox.lower[1]) * sc));
    const IntPoint upper(static_cast<int>(static_cast<float>(workBox.upper[0] + 1) * sr - 1.0f),
                         static_cast<int>(static_cast<float>(workBox.upper[1] + 1) * sc - 1.0f));
    IntBox outBox = sorvane::intersectBoxes(sorvane::boxFromCorners(lower, upper), sorvane::arrayDomain(output));
    sorvane::intersectBoxInPlace(outBox, sorvane::arrayDomain(source));
    return outBox;
}

bool anyCellOpenForStage(const blitz::Array<std::uint8_t, 2>& status, const IntBox& workBox)
{
    for (int r = workBox.lower[0]; r <= workBox.upper[0]; ++r)
        for (int c = workBox.lower[1]; c <= workBox.upper[1]; ++c)
            if ((status(r, c) & (kStage | kDone)) == kStage)
                return true;
    return false;
}

// The output box with its map to work cells, shared by the stages after the planes.
struct BlendGrid {
    blitz::Array<std::uint8_t, 2> status;
    IntBox outBox;
    AxisMap rows;
    AxisMap columns;

    BlendGrid(const blitz::Array<std::uint8_t, 2>& workStatus, const IntBox& out, const IntBox& workBox, float sr,
              float sc)
        : status(workStatus), outBox(out), rows(out.lower[0], out.upper[0], sr, workBox.lower[0], workBox.upper[0]),
          columns(out.lower[1], out.upper[1], sc, workBox.lower[1], workBox.upper[1])
    {
    }
    std::size_t rowIndex(int i) const { return static_cast<std::size_t>(i - outBox.lower[0]); }
    std::size_t columnIndex(int j) const { return static_cast<std::size_t>(j - outBox.lower[1]); }
    // The status of the work cell holding the pixel's centre: the cell below it may belong
    // to another Patch or lie outside the mask, and then no stage would compose the pixel.
    std::uint8_t centreCell(int i, int j) const
    {
        return status(rows.centre[rowIndex(i)], columns.centre[columnIndex(j)]);
    }
    std::uint8_t nearestCell(int i, int j) const
    {
        return status(rows.nearest[rowIndex(i)], columns.nearest[columnIndex(j)]);
    }
    bool isBlendPixel(int i, int j) const { return (centreCell(i, j) & (kStage | kDone)) == kStage; }
    int rowCount() const { return outBox.upper[0] - outBox.lower[0] + 1; }
};

// The foreground and background colour planes with the scratch plane of the medians.
template <class C>
struct BlendPlanes {
    Plane<C> foreground, background;
    blitz::Array<C, 2> scratch;
};

// Both colour planes start as the source colours, with a ring for the median.
template <class Px>
void seedPlanes(BlendPlanes<typename Px::Channel>& planes, const blitz::Array<typename Px::Pixel, 2>& source,
                const IntBox& outBox)
{
    const IntBox padded(outBox.lower[0] - 1, outBox.lower[1] - 1, outBox.upper[0] + 1, outBox.upper[1] + 1);
    for (auto* plane : {&planes.foreground, &planes.background})
        for (auto& channel : *plane)
            sorvane::resizeArrayToBox(padded, channel);
    sorvane::resizeArrayToBox(padded, planes.scratch);
    for (int i = outBox.lower[0]; i <= outBox.upper[0]; ++i) {
        const typename Px::Pixel* src = &source(i, outBox.lower[1]);
        for (int j = outBox.lower[1]; j <= outBox.upper[1]; ++j, src += source.stride(1))
            for (std::size_t ch = 0; ch < 3; ++ch)
                planes.foreground[ch](i, j) = planes.background[ch](i, j) = (*src)[static_cast<int>(ch)];
    }
}

// The Keep and Delete pyramids over the source of the output box, prepared for the
// search; null when the prepared form can not be had. A larger palette size gives a
// smaller split threshold and more boxes.
template <class Px>
std::unique_ptr<PaletteSearch<typename Px::Channel>>
preparePaletteSearch(const BlendGrid& grid, const blitz::Array<typename Px::Pixel, 2>& source, float sr, float sc,
                     const sorvane::PatchBlendRecord& record, sorvane::ProgressRange& progress)
{
    using C = typename Px::Channel;
    const float keepRest = 1.0f - record.choicesFirstFraction;
    const float dropRest = 1.0f - record.choicesSecondFraction;
    const float keepThreshold = keepRest * keepRest * keepRest * keepRest * keepRest * 215.0f + 5.0f;
    const float dropThreshold = dropRest * dropRest * dropRest * 215.0f + 5.0f;
    const blitz::Array<typename Px::Pixel, 2> region = sorvane::viewOverBox(source, grid.outBox);
    PaletteClassTest keepTest{grid.status, 1.0f / sr, 1.0f / sc, kKeep};
    PaletteClassTest dropTest{grid.status, 1.0f / sr, 1.0f / sc, kDelete};
    PalettePyramid<C> keepPyramid, dropPyramid;
    buildPalettePyramid(keepTest, keepPyramid, region, static_cast<double>(keepThreshold), progress.split(0.1f));
    buildPalettePyramid(dropTest, dropPyramid, region, static_cast<double>(dropThreshold), progress.split(0.2f));
    try {
        return std::make_unique<PaletteSearch<C>>(keepPyramid, dropPyramid);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The palette search, rows spread over worker threads. Each pixel's search is independent
// and writes only its own plane entries, so any worker count gives the same planes.
// Returns 1 when the search failed (the planes are then of no use), else 0.
template <class Px>
int searchPalettePairs(const PaletteSearch<typename Px::Channel>& search, const BlendGrid& grid,
                       const blitz::Array<typename Px::Pixel, 2>& source, BlendPlanes<typename Px::Channel>& planes,
                       sorvane::ProgressRange& progress)
{
    using C = typename Px::Channel;
    using Pixel = typename Px::Pixel;
    const IntBox& outBox = grid.outBox;
    const int rowCount = grid.rowCount();
    const float rowsInBox = static_cast<float>(rowCount);
    const sorvane::PlaneAddress<const std::uint8_t> statusAt = sorvane::planeAddress(grid.status);
    const sorvane::PlaneAddress<const Pixel> sourceAt = sorvane::planeAddress(source);
    std::array<sorvane::PlaneAddress<C>, 3> fAt, bAt;
    for (std::size_t ch = 0; ch < 3; ++ch) {
        fAt[ch] = sorvane::planeAddress(planes.foreground[ch]);
        bAt[ch] = sorvane::planeAddress(planes.background[ch]);
    }
    std::atomic<bool> searchFailed{false};
    sorvane::WorkerPool pool;
    pool.reset(rowCount - 1);
    auto searchRow = [&](int i) {
        const std::size_t ri = grid.rowIndex(i);
        const Pixel* src = sourceAt(i, outBox.lower[1]);
        for (int j = outBox.lower[1]; j <= outBox.upper[1]; ++j, src += sourceAt.columnStride) {
            const std::size_t cj = grid.columnIndex(j);
            if ((*statusAt(grid.rows.centre[ri], grid.columns.centre[cj]) & (kStage | kDone)) != kStage)
                continue;
            const Rgb<float> colour{static_cast<float>((*src)[0]), static_cast<float>((*src)[1]),
                                    static_cast<float>((*src)[2])};
            PalettePair pair;
            try {
                pair = search.find(IntPoint(i, j), colour, 0, 0, -0.01f);
            } catch (...) {
                searchFailed = true;
                throw;
            }
            // Where no pair scored, the planes keep the pixel's own colour.
            if (pair.score == -FLT_MAX)
                continue;
            for (std::size_t ch = 0; ch < 3; ++ch) {
                *fAt[ch](i, j) = static_cast<C>(static_cast<int>(pair.foreground[ch]));
                *bAt[ch](i, j) = static_cast<C>(static_cast<int>(pair.background[ch]));
            }
        }
    };
    // Items run from the last row down; row = lower + (rowCount - 1 - item), so rows are
    // taken in ascending order and the reports of even rows rise.
    auto takeRow = [&] {
        return pool.nextItem([&](int item) {
            if (item <= 0)
                return;
            const int previous = outBox.lower[0] + (rowCount - 1 - item) - 1;
            if (previous % 2 == 0)
                progress.progress(0.2f + 0.65f * (static_cast<float>(previous - outBox.lower[0]) / rowsInBox));
        });
    };
    try {
        pool.run(std::min(sorvane::processorCount(), rowCount), [&](int) {
            return [&] {
                for (int item = takeRow(); item != -1; item = takeRow())
                    searchRow(outBox.lower[0] + (rowCount - 1 - item));
            };
        });
    } catch (const sorvane::WorkerFailure&) {
        if (searchFailed)
            return 1;
        throw;
    } catch (const std::bad_alloc&) {
        // The pool carries a worker's out-of-memory as its own outcome; one that came from
        // the search fails the stage, as a failed search does.
        if (searchFailed)
            return 1;
        throw;
    }
    return 0;
}

// Smooth F, let Keep pixels borrow a background colour from a neighbour outside Keep,
// smooth B. The checkpoints of this stretch step from 0.85 back to 0.75.
template <class C>
void smoothPlanes(BlendPlanes<C>& planes, const BlendGrid& grid, sorvane::ProgressRange& progress)
{
    const IntBox& outBox = grid.outBox;
    sorvane::ProgressRange smoothing = progress.split(0.75f);
    float checkpoint = 0.0f;
    auto report = [&] {
        checkpoint += 0.1f;
        smoothing.progress(checkpoint);
    };
    medianOfChannels(planes.foreground, planes.scratch, outBox, report);
    report();
    static constexpr int kNeighbours[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    for (int i = outBox.lower[0]; i <= outBox.upper[0]; ++i) {
        for (int j = outBox.lower[1]; j <= outBox.upper[1]; ++j) {
            if ((grid.nearestCell(i, j) & kKeep) == 0)
                continue;
            for (const auto& d : kNeighbours) {
                const int ni = std::clamp(i + d[0], outBox.lower[0], outBox.upper[0]);
                const int nj = std::clamp(j + d[1], outBox.lower[1], outBox.upper[1]);
                if ((grid.centreCell(ni, nj) & kKeep) == 0) {
                    for (std::size_t ch = 0; ch < 3; ++ch)
                        planes.background[ch](i, j) = planes.background[ch](ni, nj);
                    break;
                }
            }
        }
    }
    report();
    medianOfChannels(planes.background, planes.scratch, outBox, report);
    report();
}

// One output pixel from its source colour c, its planes' colours f and b and the Keep and
// Delete shares w1 and w2 of its four work cells.
template <class Px>
typename Px::Pixel blendPixel(const typename Px::Pixel& source, const float (&fPlane)[3], const float (&bPlane)[3],
                              float w1, float w2)
{
    using C = typename Px::Channel;
    using Pixel = typename Px::Pixel;
    if (static_cast<double>(w1) > 0.99)
        return Pixel(source[0], source[1], source[2], Px::opaque);
    if (static_cast<double>(w2) > 0.99)
        return Pixel(0, 0, 0, 0);
    float c[3], f[3], d[3];
    float dd = 0.0f;
    for (std::size_t ch = 0; ch < 3; ++ch) {
        c[ch] = static_cast<float>(source[static_cast<int>(ch)]);
        f[ch] = (1.0f - w1) * fPlane[ch] + w1 * c[ch];
        const float b = (1.0f - w2) * bPlane[ch] + w2 * c[ch];
        d[ch] = b - f[ch];
    }
    dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const float t = std::clamp((std::sqrt(dd) - 11.312f) * 0.0884017f, 0.0f, 1.0f);
    float a = 0.0f;
    if (t != 0.0f) {
        const float along = (c[0] - f[0]) * d[0] + (c[1] - f[1]) * d[1] + (c[2] - f[2]) * d[2];
        a = std::clamp(along / dd, 0.0f, 1.0f) * t;
    }
    Pixel px;
    for (int ch = 0; ch < 3; ++ch) {
        const int v = static_cast<int>(c[ch] - a * d[ch]);
        px[ch] = static_cast<C>(std::clamp(v, 0, static_cast<int>(Px::opaque)));
    }
    const float s = (a + a * a * a * (a * (6.0f * a - 15.0f) + 10.0f)) * 0.5f;
    px[Px::alpha] = static_cast<C>(static_cast<int>((1.0f - s) * (static_cast<float>(Px::opaque) + 0.99f)));
    return px;
}

// Composes every opaque blend pixel of the output box from the smoothed planes.
template <class Px>
void composeBlend(const BlendGrid& grid, const BlendPlanes<typename Px::Channel>& planes,
                  blitz::Array<typename Px::Pixel, 2>& output, const blitz::Array<typename Px::Pixel, 2>& source,
                  float opaqueFraction, sorvane::ProgressRange& progress)
{
    using Pixel = typename Px::Pixel;
    const IntBox& outBox = grid.outBox;
    const float rowsInBox = static_cast<float>(grid.rowCount());
    const float opaqueAlpha = opaqueFraction * static_cast<float>(Px::opaque);
    for (int i = outBox.lower[0]; i <= outBox.upper[0]; ++i) {
        const std::size_t ri = grid.rowIndex(i);
        const int i0 = grid.rows.first[ri], i1 = grid.rows.second[ri];
        const float v0 = grid.rows.firstWeight[ri], v1 = grid.rows.secondWeight[ri];
        const Pixel* src = &source(i, outBox.lower[1]);
        Pixel* out = &output(i, outBox.lower[1]);
        for (int j = outBox.lower[1]; j <= outBox.upper[1]; ++j, src += source.stride(1), out += output.stride(1)) {
            const std::size_t cj = grid.columnIndex(j);
            const int j0 = grid.columns.first[cj], j1 = grid.columns.second[cj];
            const float u0 = grid.columns.firstWeight[cj], u1 = grid.columns.secondWeight[cj];
            auto share = [&](std::uint8_t bit) {
                const blitz::Array<std::uint8_t, 2>& st = grid.status;
                return ((st(i0, j0) & bit) ? v0 * u0 : 0.0f) + ((st(i0, j1) & bit) ? v0 * u1 : 0.0f) +
                       ((st(i1, j0) & bit) ? v1 * u0 : 0.0f) + ((st(i1, j1) & bit) ? v1 * u1 : 0.0f);
            };
            if (!grid.isBlendPixel(i, j) || static_cast<float>((*src)[Px::alpha]) < opaqueAlpha)
                continue;
            float f[3], b[3];
            for (std::size_t ch = 0; ch < 3; ++ch) {
                f[ch] = static_cast<float>(planes.foreground[ch](i, j));
                b[ch] = static_cast<float>(planes.background[ch](i, j));
            }
            *out = blendPixel<Px>(*src, f, b, share(kKeep), share(kDelete));
        }
        if ((i & 15) == 0)
            progress.progress(0.75f + 0.2f * (static_cast<float>(i - outBox.lower[0]) / rowsInBox));
    }
}

// Planes, pyramids, search, smoothing and compose over a non-empty output box; 1 when the
// palette search failed (output untouched), else 0.
template <class Px>
int blendOutputBox(blitz::Array<std::uint8_t, 2>& workStatus, const IntBox& workBox, const IntBox& outBox,
                   float sr, float sc, blitz::Array<typename Px::Pixel, 2>& output,
                   const blitz::Array<typename Px::Pixel, 2>& source, const sorvane::PatchBlendRecord& record,
                   sorvane::ProgressRange& progress, float opaqueFraction)
{
    const BlendGrid grid(workStatus, outBox, workBox, sr, sc);
    BlendPlanes<typename Px::Channel> planes;
    seedPlanes<Px>(planes, source, outBox);
    // Failures of the search end the stage before the output is touched.
    std::unique_ptr<PaletteSearch<typename Px::Channel>> search =
        preparePaletteSearch<Px>(grid, source, sr, sc, record, progress);
    if (!search)
        return 1;
    if (searchPalettePairs<Px>(*search, grid, source, planes, progress) != 0)
        return 1;
    progress.progress(0.85f);
    search.reset();
    smoothPlanes(planes, grid, progress);
    composeBlend<Px>(grid, planes, output, source, opaqueFraction, progress);
    return 0;
}

// The first work row of the output box is done.
void markFirstRowDone(blitz::Array<std::uint8_t, 2>& workStatus, const IntBox& workBox, const IntBox& outBox, float sr)
{
    const int r0 = std::clamp(
        static_cast<int>(std::floor((static_cast<float>(outBox.lower[0]) + 0.5f) / sr - 0.5f)), workBox.lower[0],
        workBox.upper[0]);
    for (int c = workBox.lower[1]; c <= workBox.upper[1]; ++c) {
        std::uint8_t& b = workStatus(r0, c);
        if (b & kStage)
            b = static_cast<std::uint8_t>((b & 0x3F) | kDone);
    }
}

} // namespace

template <class Px>
int blendEdges(blitz::Array<std::uint8_t, 2> workStatus, const FloatPoint& scale,
               blitz::Array<typename Px::Pixel, 2> output, const blitz::Array<typename Px::Pixel, 2>& source,
               const IntBox& workBoxIn, const sorvane::PatchBlendRecord& record, sorvane::ProgressRange progress,
               float opaqueFraction)
{
    const float sr = scale[0], sc = scale[1];
    if (!(sr > 0.0f) || !(sc > 0.0f) || !std::isfinite(sr) || !std::isfinite(sc))
        return 1;

    IntBox workBox = workBoxIn;
    sorvane::intersectBoxInPlace(workBox, sorvane::arrayDomain(workStatus));
    const IntBox outBox = outputBoxOf(workBox, sr, sc, output, source);
    progress.progress(0.05f);
    // An empty box, or nothing marked for this stage: nothing to do.
    if (sorvane::isBoxEmpty(workBox) || !anyCellOpenForStage(workStatus, workBox))
        return 0;
    if (!sorvane::isBoxEmpty(outBox)
        && blendOutputBox<Px>(workStatus, workBox, outBox, sr, sc, output, source, record, progress, opaqueFraction) != 0)
        return 1;
    progress.progress(0.98f);
    markFirstRowDone(workStatus, workBox, outBox, sr);
    return 0;
}

template int blendEdges<sorvane::Rgba8>(blitz::Array<std::uint8_t, 2>, const FloatPoint&,
                                         blitz::Array<sorvane::Rgba8::Pixel, 2>,
                                         const blitz::Array<sorvane::Rgba8::Pixel, 2>&, const IntBox&,
                                         const sorvane::PatchBlendRecord&, sorvane::ProgressRange, float);
template int blendEdges<sorvane::Rgba16>(blitz::Array<std::uint8_t, 2>, const FloatPoint&,
                                          blitz::Array<sorvane::Rgba16::Pixel, 2>,
                                          const blitz::Array<sorvane::Rgba16::Pixel, 2>&, const IntBox&,
                                          const sorvane::PatchBlendRecord&, sorvane::ProgressRange, float);
template int blendEdges<sorvane::Rgba32768>(blitz::Array<std::uint8_t, 2>, const FloatPoint&,
                                             blitz::Array<sorvane::Rgba32768::Pixel, 2>,
                                             const blitz::Array<sorvane::Rgba32768::Pixel, 2>&, const IntBox&,
                                             const sorvane::PatchBlendRecord&, sorvane::ProgressRange, float);

} // namespace dravik::matting

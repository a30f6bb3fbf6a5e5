#include "mask/Feathering.h"

#include "core/FaultInjection.h"
#include "image/ArrayBoxes.h"
#include "image/PixelStatus.h"
#include "pool/BandRuns.h"
#include "pool/RowBands.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace sorvane {

namespace {

constexpr int kFarDistance = 0x3FFFFFFF;
constexpr std::uint8_t kMaskClass = 1, kMaskOpen = 0, kMaskExcluded = 2;
constexpr int kPlaneBorder = 2;   // covers every neighbour the chamfer and the sweeps read

// Bilinear sampling of one output row or column: the two work cells and their weights.
struct Axis {
    int cell0, cell1, nearest;
    float w0, w1;
};
Axis axisSample(int i, float scale, int lo, int hi)
{
    const float yc = (float(i) + 0.5f) / scale;
    Axis a;
    a.cell0 = std::max(int(std::floor(yc - 0.5f)), lo);
    a.cell1 = std::min(int(std::floor(yc + 0.5f)), hi);
    a.w0 = a.cell0 == a.cell1 ? 1.0f : float(a.cell1) + 0.5f - yc;
    a.w1 = 1.0f - a.w0;
    a.nearest = std::clamp(int(std::floor(yc)), lo, hi);
    return a;
}

template <class F>
float bilinear(const Axis& r, const Axis& c, F value)
{
    return r.w0 * c.w0 * value(r.cell0, c.cell0) + r.w0 * c.w1 * value(r.cell0, c.cell1) +
           r.w1 * c.w0 * value(r.cell1, c.cell0) + r.w1 * c.w1 * value(r.cell1, c.cell1);
}

// Freshly made arrays are contiguous; a plain fill avoids Blitz++'s slow expression path
// for vector-valued elements.
template <class T>
void fillFresh(blitz::Array<T, 2>& a, const T& value)
{
    std::fill(a.data(), a.data() + a.size(), value);
}

float smootherStep(float d) { return d * d * d * (d * (6.0f * d - 15.0f) + 10.0f); }

// The third smallest of five, by elimination: a value below three others is not the median,
// so drop the least of four twice; the median is then the least of the three left.
float median5(float a, float b, float c, float d, float e)
{
    if (b < a)
        std::swap(a, b);
    if (d < c)
        std::swap(c, d);
    if (c < a) {   // a, the least of a..d, goes
        std::swap(a, c);
        std::swap(b, d);
    }
    a = e;
    if (b < a)
        std::swap(a, b);
    if (c < a) {   // again: a is the least of the four left and goes
        std::swap(a, c);
        std::swap(b, d);
    }
    return std::min(b, c);
}

template <class Px>
typename Px::Channel clampChannel(float v)
{
    const int t = static_cast<int>(std::clamp(v, -1.0f, float(Px::opaque) + 1.0f));   // trunc, then clamp
    return static_cast<typename Px::Channel>(std::clamp(t, 0, int(Px::opaque)));
}

// Two chamfer passes over a plane with a border: each cell takes the colour of its nearest
// class cell under the 34 / 48 / 76 metric.
void propagateNearestColour(const IntBox& box, blitz::Array<int, 2>& dist, blitz::Array<RgbBytes, 2>& colour)
{
    static constexpr int kForward[8][3] = {{0, -1, 34},  {-1, -2, 76}, {-1, -1, 48}, {-1, 0, 34},
                                           {-1, 1, 48}, {-1, 2, 76},  {-2, -1, 76}, {-2, 1, 76}};
    auto relax = [&](int r, int c, int sign) {
        int& d = dist(r, c);
        for (const auto& o : kForward) {
            const int nr = r + sign * o[0], nc = c + sign * o[1];
            const int nd = dist(nr, nc) + o[2];
            if (nd < d) {
                d = nd;
                colour(r, c) = colour(nr, nc);
            }
        }
    };
    for (int r = box.lower[0]; r <= box.upper[0]; ++r)
        for (int c = box.lower[1]; c <= box.upper[1]; ++c)
            relax(r, c, 1);
    for (int r = box.upper[0]; r >= box.lower[0]; --r)
        for (int c = box.upper[1]; c >= box.lower[1]; --c)
            relax(r, c, -1);
}

void relaxMembrane(int sweeps, blitz::Array<RgbBytes, 2>& colour, const blitz::Array<std::uint8_t, 2>& mask,
                   const IntBox& box)
{
    static constexpr int kNeighbours[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (int n = 0; n < sweeps; ++n)
        for (int r = box.lower[0]; r <= box.upper[0]; ++r)
            for (int c = box.lower[1]; c <= box.upper[1]; ++c) {
                if (mask(r, c) != kMaskOpen)
                    continue;
                float sum[3] = {0, 0, 0};
                int k = 0;
                for (const auto& o : kNeighbours) {
                    if (mask(r + o[0], c + o[1]) == kMaskExcluded)
                        continue;
                    const RgbBytes& v = colour(r + o[0], c + o[1]);
                    for (int ch = 0; ch < 3; ++ch)
                        sum[ch] += float(v[ch]);
                    ++k;
                }
                if (k == 0)
                    continue;   // no neighbour to relax towards: the old value stays
                RgbBytes& v = colour(r, c);
                for (int ch = 0; ch < 3; ++ch) {
                    const float x = 1.5f * sum[ch] / float(k) - 0.5f * float(v[ch]) + 0.5f;
                    v[ch] = static_cast<std::uint8_t>(std::clamp(int(std::clamp(x, -1.0f, 256.0f)), 0, 255));
                }
            }
}

} // namespace

float distanceFraction(const blitz::Array<std::uint8_t, 2>& status, const blitz::Array<DistancePair, 2>& distances,
                       const IntPoint& cell)
{
    const std::uint8_t s = status(cell);
    if (s & SvPixelStatus::Keep)
        return 0.0f;
    if (s & SvPixelStatus::Delete)
        return 1.0f;
    const DistancePair& d = distances(cell);
    return d[0] / (d[0] + d[1]);
}

namespace {

constexpr int kGreenShift = 19, kBlueShift = 38, kCountShift = 57;
constexpr PackedColourSum kSumField = (PackedColourSum{1} << kGreenShift) - 1;

template <class Pixel>
PackedColourSum packedBorderCell(const Pixel& p)
{
    return PackedColourSum(p[0]) | PackedColourSum(p[1]) << kGreenShift | PackedColourSum(p[2]) << kBlueShift |
           PackedColourSum{1} << kCountShift;
}

// The next coarser level: each child cell, read as a colour sum, added into its parent in
// storage order (level 1 reads the packed level 0 this way, the others their plain sums).
template <class Cell, class Read>
blitz::Array<ColourSum, 2> halvedLevel(const blitz::Array<Cell, 2>& child, Read read)
{
    blitz::Array<ColourSum, 2> parent;
    resizeArrayToBox(boxDivide(arrayDomain(child), 2), parent);
    fillFresh(parent, ColourSum(0, 0, 0, 0));
    for (int r = child.lbound(0); r <= child.ubound(0); ++r)
        for (int c = child.lbound(1); c <= child.ubound(1); ++c)
            parent(r / 2, c / 2) += read(child(r, c));
    return parent;
}

bool hasCoarserLevel(const IntBox& level)
{
    return level.upper[0] - level.lower[0] + 1 >= 2 || level.upper[1] - level.lower[1] + 1 >= 2;
}

} // namespace

ColourSum unpackColourSum(PackedColourSum cell)
{
    return ColourSum(float(cell & kSumField), float(cell >> kGreenShift & kSumField),
                     float(cell >> kBlueShift & kSumField), float(cell >> kCountShift));
}

template <class Px>
ColourSumPyramid buildColourSumPyramid(const blitz::Array<std::uint8_t, 2>& status, std::uint8_t classBit,
                                       const blitz::Array<typename Px::Pixel, 2>& workColour, ProgressRange progress)
{
    const IntBox box = arrayDomain(status);
    ColourSumPyramid levels;
    resizeArrayToBox(boxDivide(box, 2), levels.base);
    fillFresh(levels.base, PackedColourSum{0});
    bool any = false;
    auto lacks = [&](int r, int c) {
        return r >= box.lower[0] && r <= box.upper[0] && c >= box.lower[1] && c <= box.upper[1] &&
               (status(r, c) & classBit) == 0;
    };
    for (int r = box.lower[0]; r <= box.upper[0]; ++r)
        for (int c = box.lower[1]; c <= box.upper[1]; ++c) {
            if ((status(r, c) & classBit) == 0)
                continue;
            if (!(lacks(r - 1, c) || lacks(r, c - 1) || lacks(r + 1, c) || lacks(r, c + 1)))
                continue;
            levels.base(r / 2, c / 2) += packedBorderCell(workColour(r, c));
            any = true;
        }
    progress.progress(0.25f);
    if (!any)
        return levels;
    float v = 0.5f;
    for (IntBox top = arrayDomain(levels.base); hasCoarserLevel(top); top = arrayDomain(levels.coarser.back())) {
        blitz::Array<ColourSum, 2> parent =
            levels.coarser.empty() ? halvedLevel(levels.base, [](PackedColourSum cell) { return unpackColourSum(cell); })
                                   : halvedLevel(levels.coarser.back(), [](const ColourSum& sum) { return sum; });
        levels.coarser.push_back(parent);
        progress.progress(v * 0.25f + (1.0f - v) * 0.5f);
        v *= 0.5f;
    }
    progress.progress(1.0f);
    return levels;
}

namespace {

// Adds one level's bilinear sample at p (cells of size s) to acc; at(r, c) reads a cell.
template <class CellAt>
void addLevelSample(ColourSum& acc, const IntBox& d, float s, const FloatPoint& p, CellAt at)
{
    if (isBoxEmpty(d))
        return;
    float t[2];
    int lo[2], hi[2];
    for (int axis = 0; axis < 2; ++axis) {
        t[axis] = std::fmod(p[axis] + s / 2.0f, s) / s;
        lo[axis] = std::clamp(int(p[axis] / s - 0.5f), d.lower[axis], d.upper[axis]);
        hi[axis] = std::clamp(int(p[axis] / s + 0.5f), d.lower[axis], d.upper[axis]);
    }
    const float s4 = s * s * s * s;
    const float w00 = (1 - t[0]) * (1 - t[1]), w01 = (1 - t[0]) * t[1], w10 = t[0] * (1 - t[1]), w11 = t[0] * t[1];
    const ColourSum c00 = at(lo[0], lo[1]), c01 = at(lo[0], hi[1]), c10 = at(hi[0], lo[1]), c11 = at(hi[0], hi[1]);
    for (int k = 0; k < 4; ++k)
        acc[k] += (c00[k] * w00 + c01[k] * w01 + c10[k] * w10 + c11[k] * w11) / s4;
}

} // namespace

ColourSum sampleColourSumPyramid(const ColourSumPyramid& pyramid, const FloatPoint& p)
{
    ColourSum acc(0, 0, 0, 0);
    float s = 2.0f;
    addLevelSample(acc, arrayDomain(pyramid.base), s, p,
                   [&](int r, int c) { return unpackColourSum(pyramid.base(r, c)); });
    for (const blitz::Array<ColourSum, 2>& level : pyramid.coarser) {
        if (s * s * s * acc[3] > 2.0f)
            return acc;
        s *= 2.0f;
        addLevelSample(acc, arrayDomain(level), s, p, [&](int r, int c) { return level(r, c); });
    }
    return acc;
}

blitz::Array<RgbBytes, 2> membraneColourPlane(const blitz::Array<Rgba8::Pixel, 2>& sourceImage,
                                              const blitz::Array<std::uint8_t, 2>& status, float membraneFraction,
                                              std::uint8_t classBit)
{
    const IntBox box = arrayDomain(status);
    IntBox framed(pointMinusScalar(box.lower, kPlaneBorder), pointPlusScalar(box.upper, kPlaneBorder));
    blitz::Array<std::uint8_t, 2> mask;
    blitz::Array<int, 2> dist;
    blitz::Array<RgbBytes, 2> colour;
    resizeArrayToBox(framed, mask);
    resizeArrayToBox(framed, dist);
    resizeArrayToBox(framed, colour);
    fillFresh(mask, kMaskExcluded);
    fillFresh(dist, kFarDistance);
    fillFresh(colour, RgbBytes(0, 0, 0));
    const IntBox sourceBox = arrayDomain(sourceImage);
    for (int r = box.lower[0]; r <= box.upper[0]; ++r)
        for (int c = box.lower[1]; c <= box.upper[1]; ++c) {
            const std::uint8_t s = status(r, c);
            if (s & classBit) {
                mask(r, c) = kMaskClass;
                dist(r, c) = 0;
            } else if (isOpenForStage(s)) {
                mask(r, c) = kMaskOpen;
            }
            if (r >= sourceBox.lower[0] && r <= sourceBox.upper[0] && c >= sourceBox.lower[1] &&
                c <= sourceBox.upper[1]) {
                const Rgba8::Pixel& p = sourceImage(r, c);
                colour(r, c) = RgbBytes(p[0], p[1], p[2]);
            }
        }
    propagateNearestColour(box, dist, colour);
    // A NaN or out-of-range setting must not turn into an unbounded sweep count.
    const float f = std::isnan(membraneFraction) ? 0.0f : std::clamp(membraneFraction, 0.0f, 1.0f);
    relaxMembrane(1 + int(99.0f * f), colour, mask, box);
    return viewOverBox(colour, box).copy();
}

namespace {

// The colours of the two classes the composition blends between: the membrane planes, or
// the colour-sum pyramids of the blend area.
struct ClassColours {
    blitz::Array<RgbBytes, 2> keepPlane, deletePlane;
    ColourSumPyramid keepPyramid, deletePyramid;
};

template <class Px>
ClassColours prepareClassColours(const FeatherInputs<Px>& in, ProgressRange& progress)
{
    ClassColours k;
    const blitz::Array<std::uint8_t, 2> areaStatus = viewOverBox(in.status, in.blendAreaBox);
    if (in.colourModel == ColourModel::Membrane) {
        k.keepPlane.reference(membraneColourPlane(in.sourceImage, areaStatus, in.record.membraneFraction,
                                                  SvPixelStatus::Keep));
        k.deletePlane.reference(membraneColourPlane(in.sourceImage, areaStatus, in.record.membraneFraction,
                                                    SvPixelStatus::Delete));
    } else {
        k.keepPyramid = buildColourSumPyramid<Px>(areaStatus, SvPixelStatus::Keep, in.workColour, progress.split(0.3f));
        k.deletePyramid =
            buildColourSumPyramid<Px>(areaStatus, SvPixelStatus::Delete, in.workColour, progress.split(0.4f));
    }
    return k;
}

// The pyramid samples of one work row for the Keep and the Delete class, each made when a
// pixel first needs it. The sample point is the pixel's nearest work cell, so all the output
// pixels of a cell (K x K of them at a scale K) read the same two samples: made once, they
// are the very floats each pixel's own sampling would give.
class PyramidSampleRow {
public:
    struct Samples {
        ColourSum keep, del;
    };

    PyramidSampleRow(const ClassColours& colours, const IntBox& coarse)
        : colours_(colours), firstColumn_(coarse.lower[1]),
          samples_(std::size_t(coarse.upper[1] - coarse.lower[1] + 1)), made_(samples_.size(), 0)
    {
    }

    const Samples& at(int row, int column)
    {
        if (row != row_) {
            std::fill(made_.begin(), made_.end(), std::uint8_t{0});
            row_ = row;
        }
        const std::size_t k = std::size_t(column - firstColumn_);
        if (!made_[k]) {
            // The pyramid places cell k of size s at (k + 1/2) s, with work cell c spanning
            // c .. c + 1: the nearest cell is sampled at its centre, not at its corner.
            const FloatPoint p(float(row) + 0.5f, float(column) + 0.5f);
            samples_[k] = {sampleColourSumPyramid(colours_.keepPyramid, p),
                           sampleColourSumPyramid(colours_.deletePyramid, p)};
            made_[k] = 1;
        }
        return samples_[k];
    }

private:
    const ClassColours& colours_;
    int firstColumn_;
    int row_ = std::numeric_limits<int>::min();
    std::vector<Samples> samples_;
    std::vector<std::uint8_t> made_;
};

// The Keep colour F and the Delete colour B at the sample (ra, ca); C is the pixel's own.
template <class Px>
void classColoursAt(const FeatherInputs<Px>& in, const ClassColours& k, PyramidSampleRow& pyramidRow,
                    const Axis& ra, const Axis& ca, const float (&C)[3], float (&F)[3], float (&B)[3])
{
    if (in.colourModel == ColourModel::Membrane) {
        for (int ch = 0; ch < 3; ++ch) {
            F[ch] = bilinear(ra, ca, [&](int r, int c) { return float(k.keepPlane(r, c)[ch]); }) * Px::eightBitScale;
            B[ch] = bilinear(ra, ca, [&](int r, int c) { return float(k.deletePlane(r, c)[ch]); }) * Px::eightBitScale;
        }
        return;
    }
    const PyramidSampleRow::Samples& s = pyramidRow.at(ra.nearest, ca.nearest);
    // No border cell of a class anywhere: the pixel's own colour stands in.
    for (int ch = 0; ch < 3; ++ch) {
        F[ch] = s.keep[3] > 0.0f ? s.keep[ch] / s.keep[3] : C[ch];
        B[ch] = s.del[3] > 0.0f ? s.del[ch] / s.del[3] : C[ch];
    }
}

// One blended output pixel at (i, j) of the output box out (src: the source pixel there), with Keep share w1 and Delete
// share w2 of its sample: the colour decontaminated along F..B and the alpha from the
// distance fraction, the ratio plane and the colour's place between F and B.
template <class Px>
typename Px::Pixel featherPixel(const FeatherInputs<Px>& in, const ClassColours& k, PyramidSampleRow& pyramidRow,
                                const Axis& ra, const Axis& ca, const typename Px::Pixel& src, int i, int j,
                                const IntBox& out, float w1, float w2)
{
    constexpr float kMax = float(Px::opaque);
    const float threshold0 = 0.33333334f;
    const float ratioUnit = 1.0f / 255.0f;
    const int up = std::max(i - 1, out.lower[0]), down = std::min(i + 1, out.upper[0]);
    const int left = std::max(j - 1, out.lower[1]), right = std::min(j + 1, out.upper[1]);
    float C[3], M[3], F[3], B[3];
    for (int ch = 0; ch < 3; ++ch) {
        C[ch] = float(src[ch]);
        M[ch] = median5(C[ch], float(in.source(up, j)[ch]), float(in.source(down, j)[ch]),
                        float(in.source(i, left)[ch]), float(in.source(i, right)[ch]));
    }
    classColoursAt(in, k, pyramidRow, ra, ca, C, F, B);
    float Fp[3], D[3], L2 = 0.0f;
    for (int ch = 0; ch < 3; ++ch) {
        Fp[ch] = (1.0f - w1) * F[ch] + w1 * C[ch];
        const float Bp = (1.0f - w2) * B[ch] + w2 * C[ch];
        D[ch] = Bp - Fp[ch];
        L2 += D[ch] * D[ch];
    }
    const float L = std::sqrt(L2);
    const float rho = bilinear(ra, ca, [&](int r, int c) { return float(in.ratioPlane(r, c)); }) * ratioUnit;
    const float T = (12.0f * std::min(3.0f * rho, 1.0f) + 4.0f) * 2.828f;
    const float g = std::max((rho - threshold0) * 1.5f, 0.0f);
    const float u = (1.0f - g) * std::clamp((L - T) / T, 0.0f, 1.0f);
    float a = 0.0f;
    if (u != 1.0f) {
        const float d = bilinear(ra, ca, [&](int r, int c) {
            return distanceFraction(in.status, in.distancePairs, IntPoint(r, c));
        });
        a = smootherStep(d) * (1.0f - u);
    }
    if (u != 0.0f) {
        float p1 = 0.0f, p2 = 0.0f;
        for (int ch = 0; ch < 3; ++ch) {
            p1 += (M[ch] - Fp[ch]) * D[ch];
            p2 += (C[ch] - Fp[ch]) * D[ch];
        }
        p1 /= L2;
        p2 /= L2;
        const float v = p1 * (p2 + 1.0f - p1);
        a += u * std::clamp(v, 0.0f, 1.0f);
    }
    typename Px::Pixel dst;
    for (int ch = 0; ch < 3; ++ch)
        dst[ch] = clampChannel<Px>(C[ch] - a * D[ch]);
    dst[Px::alpha] = static_cast<typename Px::Channel>((1.0f - a) * (kMax + 0.99f));
    return dst;
}

} // namespace

namespace {

// Progress is reported after the output rows whose index is a multiple of this; a band of
// the composition holds as many rows, from one such row to the next.
constexpr int kReportRows = 16;

// What every output row of one call reads: the call's boxes, the class colours and the
// column samples, which are the same on every row.
template <class Px> struct FeatherRows {
    FeatherInputs<Px>& in;
    const ClassColours& colours;
    const IntBox& lo;    ///< the coarse box
    const IntBox& out;   ///< the output pixels
    std::vector<Axis> columns;

    Axis rowSample(int i) const { return axisSample(i, in.scale[0], lo.lower[0], lo.upper[0]); }

    // Output row i: reads the status and the planes, writes only the row's output pixels;
    // pyramidRow holds the samples of the rows before it in the same band.
    void compose(int i, PyramidSampleRow& pyramidRow) const
    {
        using Pixel = typename Px::Pixel;
        constexpr float kMax = float(Px::opaque);
        auto classBit = [&](std::uint8_t bit) {
            return [&, bit](int r, int c) { return (in.status(r, c) & bit) != 0 ? 1.0f : 0.0f; };
        };
        const auto keepAt = classBit(SvPixelStatus::Keep);
        const auto deleteAt = classBit(SvPixelStatus::Delete);
        const Axis ra = rowSample(i);
        const Pixel* srcRow = &in.source(i, out.lower[1]);
        Pixel* outRow = &in.output(i, out.lower[1]);
        for (int j = out.lower[1]; j <= out.upper[1]; ++j) {
            const Pixel& src = srcRow[j - out.lower[1]];
            Pixel& dst = outRow[j - out.lower[1]];
            if (float(src[Px::alpha]) < in.opaqueFraction * kMax)
                continue;
            const Axis& ca = columns[std::size_t(j - out.lower[1])];
            const float w1 = bilinear(ra, ca, keepAt);
            const float w2 = bilinear(ra, ca, deleteAt);
            if (!isOpenForStage(in.status(ra.nearest, ca.nearest)))
                continue;
            if (w1 > 0.99f) {
                dst = src;
                dst[Px::alpha] = Px::opaque;
            } else if (w2 > 0.99f) {
                dst = Pixel(0, 0, 0, 0);
            } else {
                dst = featherPixel(in, colours, pyramidRow, ra, ca, src, i, j, out, w1, w2);
            }
        }
    }

    // Marks 0x40 on every coarse row the output rows passed, as a serial walk down the rows
    // marks a row once the next output row's upper cell moves past it. No output pixel reads
    // the mark of a passed row (its nearest cell lies at or below its upper cell), so the
    // marks can wait until every row is composed.
    void markPassedRows() const
    {
        auto markRow = [&](int row) {
            for (int c = lo.lower[1]; c <= lo.upper[1]; ++c) {
                std::uint8_t& s = in.status(row, c);
                if (s & kWorkBitStage)
                    s = static_cast<std::uint8_t>(s | kWorkBitDone);
            }
        };
        int previousRow = lo.lower[0];
        for (int i = out.lower[0]; i <= out.upper[0]; ++i) {
            const int row = rowSample(i).cell0;
            if (row != previousRow) {
                markRow(previousRow);
                previousRow = row;
            }
        }
        markRow(previousRow);
    }
};

// Bands of rows on the pool, each writing only its own rows; the engine thread reports
// the rows whose index is a multiple of 16 once every row above them is composed. (Here, not
// in featherCore: a closure over the job's type belongs in this file's own namespace.)
template <class Px>
void composeInBands(FeatherRows<Px>& job, const IntBox& out, int firstSourceRow, ProgressRange& rows)
{
    const RowBands bands(out, kReportRows);
    const float outputRows = float(out.upper[0] - out.lower[0] + 1);
    int reportedTo = out.lower[0] - 1;
    runBandsInOrder(
        bands.count,
        [&](int band) {
            faultPoint("featherCore.band");
            PyramidSampleRow pyramidRow(job.colours, job.lo);
            for (int i = bands.first(band); i <= bands.last(band); ++i)
                job.compose(i, pyramidRow);
        },
        [&](int bandsDone) {
            const int lastDone = bandsDone == 0 ? out.lower[0] - 1 : bands.last(bandsDone - 1);
            for (; reportedTo < lastDone; ++reportedTo)
                if ((reportedTo + 1) % kReportRows == 0)
                    rows.progress(float(reportedTo + 1 - firstSourceRow + 1) / outputRows, std::string());
        });
}

} // namespace

template <class Px>
int featherCore(FeatherInputs<Px>& in, ProgressRange progress)
{
    const IntBox& lo = in.coarseBox;
    if (isBoxEmpty(lo))
        return 0;
    IntBox out(int(float(lo.lower[0]) * in.scale[0]), int(float(lo.lower[1]) * in.scale[1]),
               int(in.scale[0] * float(lo.upper[0] + 1) - 1.0f), int(in.scale[1] * float(lo.upper[1] + 1) - 1.0f));
    if (!intersectBoxInPlace(out, arrayDomain(in.output)))
        return 0;   // no output pixel: nothing to compose and no row passed

    const ClassColours colours = prepareClassColours(in, progress);
    ProgressRange rows = progress.split(1.0f);
    FeatherRows<Px> job{in, colours, lo, out, {}};
    job.columns.reserve(std::size_t(out.upper[1] - out.lower[1] + 1));
    for (int j = out.lower[1]; j <= out.upper[1]; ++j)
        job.columns.push_back(axisSample(j, in.scale[1], lo.lower[1], lo.upper[1]));

    composeInBands(job, out, in.source.lbound(0), rows);
    job.markPassedRows();
    return 0;
}

#define SORVANE_FEATHER_INSTANCES(Px)                                                                              \
    template ColourSumPyramid buildColourSumPyramid<Px>(const blitz::Array<std::uint8_t, 2>&, std::uint8_t,        \
                                                        const blitz::Array<Px::Pixel, 2>&, ProgressRange);         \
    template int featherCore<Px>(FeatherInputs<Px>&, ProgressRange);
SORVANE_FEATHER_INSTANCES(Rgba8)
SORVANE_FEATHER_INSTANCES(Rgba16)
SORVANE_FEATHER_INSTANCES(Rgba32768)
#undef SORVANE_FEATHER_INSTANCES

} // namespace sorvane

/*
 * Turns one client call into a run of the mask pipeline. The scale factor is derived from the
 * output and status sizes, and it also maps a work box to output pixels. The two usability checks
 * read the client's raw records without changing them; the converters index the same pointers with
 * no checks of their own, so the checks have to pass first. generateMask then joins the converted
 * records, the session's state and the caller's images into one input for the kernel, and resets
 * the session's dirty rectangle however the kernel ends.
 */
#include "mask/MaskDriver.h"

#include "mask/DepthEntries.h"
#include "mask/MaskPipeline.h"
#include "progress/ProgressRange.h"
#include "progress/SvInProgress.h"
#include "session/StatusDomain.h"
#include "session/SvInSession.h"

#include <algorithm>
#include <cmath>

namespace sorvane {

namespace {

// The bands around 1, 2 and 4 are 10 % wide; 8 takes 7.2 .. 8.8 by the same rule.
int factorOfRatio(double r)
{
    // The bands never overlap (1.8 .. 2.2, then 3.6 .. 4.4), so at most one factor fits and the
    // order of trial does not matter. A ratio of 3 fits none and gives 0.
    for (int k : {1, 2, 4, 8})
        if (r > 0.9 * k && r < 1.1 * k)
            return k;
    return 0;
}

// Compares the distances between first and last pixel: 400 output and 100 status pixels give 399 /
// 99 = 4.03, which counts as 4. The status size must be above 1, or the divisor is zero.
double axisRatio(int output, int status) { return double(output - 1) / double(status - 1); }

bool isFinite(float v) { return std::isfinite(v); }

} // namespace

int maskScaleFactor(int outputHeight, int outputWidth, int statusHeight, int statusWidth)
{
    if (statusHeight > 1) {
        const int k = factorOfRatio(axisRatio(outputHeight, statusHeight));
        if (k == 0 || (statusWidth > 1 && factorOfRatio(axisRatio(outputWidth, statusWidth)) != k))
            return 0;
        return k;
    }
    if (statusWidth > 1)
        return factorOfRatio(axisRatio(outputWidth, statusWidth));
    return 0;
}

IntBox maskOutputBox(const IntBox& workBox, int k, int outputHeight, int outputWidth)
{
    // The products are formed in 64 bits because a corner times 8 can leave the int range;
    // clamping keeps such a corner on its own side of the output.
    auto corner = [](std::int64_t v) { return int(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); };
    IntPoint lower, upper;
    for (int axis = 0; axis < 2; ++axis) {
        lower[axis] = corner(std::int64_t(workBox.lower[axis]) * k);
        // Upper corners are inclusive, so the last cell contributes all its k pixels: cells 3 .. 5
        // at k = 4 become pixels 12 .. 23.
        upper[axis] = corner((std::int64_t(workBox.upper[axis]) + 1) * k - 1);
    }
    IntBox box = boxFromCorners(lower, upper);
    intersectBoxInPlace(box, IntBox(0, 0, outputHeight - 1, outputWidth - 1));
    return box;
}

bool patchBlendsUsable(const SvPatchBlend* patches, std::uint32_t count, const IntBox& statusDomain)
{
    if (count > 0 && patches == nullptr)
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!statusRecordUsable(patches[i].mask))
            return false;
        const IntBox box = recordDomain(patches[i].mask).box;
        // A box equal to its own intersection with the domain lies wholly inside it.
        if (isBoxEmpty(box) || !boxEquals(intersectBoxes(box, statusDomain), box))
            return false;
    }
    return true;
}

bool forcedEdgesUsable(const SvForcedEdgeLine* edges, std::uint32_t count)
{
    if (count > 0 && edges == nullptr)
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const SvForcedEdgeLine& e = edges[i];
        // A line with no points may come with a null pointer.
        if (!isFinite(e.width) || (e.count > 0 && e.points == nullptr))
            return false;
        for (std::uint32_t j = 0; j < 2 * std::uint64_t(e.count); ++j)
            if (!isFinite(e.points[j]))
                return false;
    }
    return true;
}

std::vector<PatchBlendRecord> patchBlendRecords(const SvPatchBlend* patches, std::uint32_t count)
{
    std::vector<PatchBlendRecord> records;
    records.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const SvPatchBlend& p = patches[i];
        const StatusDomain mask = recordDomain(p.mask);
        PatchBlendRecord r;
        // reference() shares the mask's memory, where a Blitz assignment would copy elements into
        // an array that has no size yet.
        r.mask.reference(mask.view);
        r.box = mask.box;
        r.isPreviewed = p.isPreviewed != 0 ? 1 : 0;
        // The ratio plane holds bytes of 0..255: a ratio outside 0..1 (or NaN) can not mean more.
        r.blendRatio = std::isnan(p.blendRatio) ? 0.0f : std::clamp(p.blendRatio, 0.0f, 1.0f);
        // Types other than 1 and 3 leave both flags false.
        r.isMembrane = p.blendType == 3;
        r.isChoices = p.blendType == 1;
        r.membraneFraction = p.firstFraction;
        r.choicesFirstFraction = p.firstFraction;
        r.choicesSecondFraction = p.secondFraction;
        records.push_back(r);
    }
    return records;
}

std::vector<ForcedEdgeRecord> forcedEdgeRecords(const SvForcedEdgeLine* edges, std::uint32_t count)
{
    std::vector<ForcedEdgeRecord> records;
    for (std::uint32_t i = 0; i < count; ++i) {
        const SvForcedEdgeLine& e = edges[i];
        ForcedEdgeRecord r;
        r.width = e.width;
        for (std::uint32_t j = 0; j < e.count; ++j) {
            // The client stores column before row: the pair 10, 20 becomes row 20, column 10.
            const FloatPoint p(e.points[2 * std::size_t(j) + 1], e.points[2 * std::size_t(j)]);
            // Only consecutive repeats go: A, A, B, A becomes A, B, A, and the equal ends still
            // mark the edge as closed.
            if (r.points.empty() || !pointEqualsF(p, r.points.back()))
                r.points.push_back(p);
        }
        if (r.points.size() >= 2)
            records.push_back(std::move(r));
    }
    return records;
}

template <class Px>
MaskOutcome generateMask(blitz::Array<typename Px::Pixel, 2>& output, const blitz::Array<typename Px::Pixel, 2>& source,
                 SvInSession& session, const SvImage& statusImage, const MaskRequest& request)
{
    if (session.analysisSession().segmented == 0)
        return MaskOutcome::NotAnalysed;

    const ProgressSettings settings = progressSettingsFor(Operation::GenerateMask);
    SvInProgress progress(settings.callback, settings.cancellable, settings.title);
    ProgressRange root(&progress);

    MaskInputs<Px> in;
    in.patches = patchBlendRecords(request.patches, request.patchCount);
    // These are still in status cells; the pipeline scales them, and moves them out of the input,
    // just before drawing the bands.
    in.forcedEdges = forcedEdgeRecords(request.forcedEdges, request.forcedEdgeCount);
    in.source.reference(source);
    in.status.reference(session.reindexStatus(statusImage));
    in.state = &session.state();
    in.output.reference(output);
    // When set, even to the whole area, the kernel works on a temporary undo stack and keeps no
    // status change.
    in.rectangle = request.workBox;
    in.scale = request.scale;
    in.autoBlendWidth = request.autoBlendWidth;
    in.blendRatio = request.blendRatio;
    MaskOutcome outcome;
    try {
        outcome = DepthEntries<Px>::maskKernel(in, root.split(0.75f));
    } catch (...) {
        session.resetDirtyRect();
        throw;
    }
    session.resetDirtyRect();
    return outcome;
}

// The template's body is only in this file, so the header's inline wrappers link against these
// instantiations; another pixel type needs its own here.
template MaskOutcome generateMask<Rgba8>(blitz::Array<Rgba8::Pixel, 2>&, const blitz::Array<Rgba8::Pixel, 2>&,
                                         SvInSession&, const SvImage&, const MaskRequest&);
template MaskOutcome generateMask<Rgba16>(blitz::Array<Rgba16::Pixel, 2>&, const blitz::Array<Rgba16::Pixel, 2>&,
                                          SvInSession&, const SvImage&, const MaskRequest&);
template MaskOutcome generateMask<Rgba32768>(blitz::Array<Rgba32768::Pixel, 2>&,
                                             const blitz::Array<Rgba32768::Pixel, 2>&, SvInSession&, const SvImage&,
                                             const MaskRequest&);

} // namespace sorvane

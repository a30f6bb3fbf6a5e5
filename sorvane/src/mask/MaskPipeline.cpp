#include "mask/MaskPipeline.h"

#include "classification/ClassificationState.h"
#include "core/Diagnostics.h"
#include "core/FaultInjection.h"
#include "image/ArrayBoxes.h"
#include "image/PixelStatus.h"
#include "mask/DepthEntries.h"
#include "mask/DistanceTransform.h"
#include "mask/EdgeBlending.h"
#include "mask/Feathering.h"
#include "selection/AutoFill.h"
#include "undo/UndoStack.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

namespace sorvane {

namespace {

// Calls f(status byte, mask byte) for every cell of box; a mask of no elements counts as
// non-zero everywhere. box lies inside status and, with a mask, inside the mask.
template <class F>
void forEachMaskedCell(blitz::Array<std::uint8_t, 2>& status, const blitz::Array<std::uint8_t, 2>& mask,
                       const IntBox& box, F f)
{
    if (isBoxEmpty(box))
        return;
    const bool hasMask = mask.numElements() > 0;
    const std::ptrdiff_t srs = status.stride(0), scs = status.stride(1);
    const std::ptrdiff_t mrs = hasMask ? mask.stride(0) : 0, mcs = hasMask ? mask.stride(1) : 0;
    std::uint8_t* const s0 = &status(box.lower);
    const std::uint8_t* const m0 = hasMask ? &mask(box.lower) : nullptr;
    const int rows = box.upper[0] - box.lower[0] + 1, cols = box.upper[1] - box.lower[1] + 1;
    for (int r = 0; r < rows; ++r) {
        std::uint8_t* s = s0 + r * srs;
        const std::uint8_t* m = hasMask ? m0 + r * mrs : nullptr;
        for (int c = 0; c < cols; ++c, s += scs) {
            *s = f(*s, hasMask ? *m : std::uint8_t(1));
            if (hasMask)
                m += mcs;
        }
    }
}

// The cells of a stage: 0x80 inside the Patch, cleared elsewhere in the stage box.
void markStageCells(blitz::Array<std::uint8_t, 2>& status, const PatchBlendRecord& record, const IntBox& box)
{
    forEachMaskedCell(status, record.mask, box, [](std::uint8_t s, std::uint8_t m) {
        return m != 0 ? std::uint8_t(s | kWorkBitStage) : std::uint8_t(s & ~kWorkBitStage);
    });
}

// A previewed Patch shuts every cell of its box outside its mask out of every stage.
void excludeOutsideMask(blitz::Array<std::uint8_t, 2>& status, const PatchBlendRecord& record, const IntBox& box)
{
    if (record.mask.numElements() == 0)
        return;
    forEachMaskedCell(status, record.mask, box, [](std::uint8_t s, std::uint8_t m) {
        return m != 0 ? std::uint8_t(s & ~kWorkBitDone) : std::uint8_t(s | kWorkBitDone);
    });
}

void fillRatio(blitz::Array<std::uint8_t, 2>& plane, const PatchBlendRecord& record, const IntBox& box,
               std::uint8_t value)
{
    forEachMaskedCell(plane, record.mask, box, [value](std::uint8_t s, std::uint8_t m) { return m != 0 ? value : s; });
}

template <class Pixel>
void copyPixels(blitz::Array<Pixel, 2>& to, const blitz::Array<Pixel, 2>& from, const IntBox& box)
{
    for (int r = box.lower[0]; r <= box.upper[0]; ++r) {
        Pixel* d = &to(r, box.lower[1]);
        const Pixel* s = &from(r, box.lower[1]);
        for (int c = box.lower[1]; c <= box.upper[1]; ++c, d += to.stride(1), s += from.stride(1))
            *d = *s;
    }
}

template <class Px>
void clearAlpha(blitz::Array<typename Px::Pixel, 2>& to, const IntBox& box)
{
    for (int r = box.lower[0]; r <= box.upper[0]; ++r) {
        typename Px::Pixel* d = &to(r, box.lower[1]);
        for (int c = box.lower[1]; c <= box.upper[1]; ++c, d += to.stride(1))
            (*d)[Px::alpha] = 0;
    }
}

// The 8-bit session image in the pixel type's range, for the feathering colour estimates
// when the source is not at the work resolution.
template <class Px>
blitz::Array<typename Px::Pixel, 2> workColourFrom(const blitz::Array<Rgba8::Pixel, 2>& sourceImage)
{
    using Pixel = typename Px::Pixel;
    using C = typename Px::Channel;
    if constexpr (Px::opaque == 255) {
        return sourceImage;
    } else {
        // 65535 / 255 and 32768 / 255 in single precision.
        constexpr float factor = Px::opaque == 65535 ? 257.0f : 128.50197f;
        blitz::Array<Pixel, 2> image;
        resizeArrayToBox(arrayDomain(sourceImage), image);
        const IntBox d = arrayDomain(sourceImage);
        for (int r = d.lower[0]; r <= d.upper[0]; ++r) {
            const Rgba8::Pixel* s = &sourceImage(r, d.lower[1]);
            Pixel* t = &image(r, d.lower[1]);
            for (int c = d.lower[1]; c <= d.upper[1]; ++c, s += sourceImage.stride(1), ++t)
                for (int k = 0; k < 4; ++k)
                    (*t)[k] = static_cast<C>(float((*s)[k]) * factor);
        }
        return image;
    }
}

// Clears the work bits of the run's boxes on every way out: the stages leave them in the
// status bytes, which the session keeps.
class WorkBitsGuard {
public:
    WorkBitsGuard(blitz::Array<std::uint8_t, 2>& status, const IntBox& entryBox, const IntBox& workBox)
        : status_(status), entryBox_(entryBox), workBox_(workBox)
    {
    }
    ~WorkBitsGuard()
    {
        clearWorkBits(viewOverBox(status_, entryBox_));
        if (!boxEquals(entryBox_, workBox_))
            clearWorkBits(viewOverBox(status_, workBox_));
    }
    WorkBitsGuard(const WorkBitsGuard&) = delete;
    WorkBitsGuard& operator=(const WorkBitsGuard&) = delete;

private:
    blitz::Array<std::uint8_t, 2>& status_;
    const IntBox entryBox_;
    const IntBox& workBox_;   // the run narrows it for a previewed Patch
};

} // namespace

IntPoint contextMargin(const IntBox& statusDomain)
{
    const IntBox coarse = boxDivide(statusDomain, 16);
    return IntPoint(coarse.upper[0] - coarse.lower[0], coarse.upper[1] - coarse.lower[1]);
}

std::uint8_t ratioByte(float ratio)
{
    if (!(ratio > 0.0f))
        return 0;   // also NaN
    return static_cast<std::uint8_t>(std::min(ratio, 1.0f) * 255.0f);
}

void scaleForcedEdges(std::vector<ForcedEdgeRecord>& edges, FloatPoint scale)
{
    for (ForcedEdgeRecord& edge : edges) {
        edge.width *= scale[0];
        for (FloatPoint& p : edge.points)
            p = FloatPoint((p[0] + 0.5f) * scale[0], (p[1] + 0.5f) * scale[1]);
    }
}

blitz::Array<std::uint8_t, 2> edgeWidthsFor(const ClassificationState& state, const IntBox& box)
{
    auto covers = [&](const blitz::Array<std::uint8_t, 2>& plane) {
        return plane.numElements() > 0 && boxEquals(intersectBoxes(arrayDomain(plane), box), box);
    };
    if (covers(state.edgeWidthView))
        return state.edgeWidthView;
    const ClassificationState& owner = state.analysisOwner();
    if (covers(owner.edgeWidthView))
        return owner.edgeWidthView;
    return blitz::Array<std::uint8_t, 2>();
}

template <class Px>
int maskKernel(MaskInputs<Px>& in, ProgressRange progress)
{
    using Pixel = typename Px::Pixel;
    ClassificationState& state = *in.state;
    const IntBox domain = state.analysisDomain();
    // A status image larger than the session's image: the stages read the session's pixels
    // wherever they read status, so the view stops at the session's area.
    const IntBox statusDomain = intersectBoxes(arrayDomain(in.status), domain);
    if (isBoxEmpty(statusDomain))
        return SvResult::NotDone;
    blitz::Array<std::uint8_t, 2> status = viewOverBox(in.status, statusDomain);

    IntBox workBox = statusDomain;
    if (in.rectangle)
        intersectBoxInPlace(workBox, *in.rectangle);
    if (isBoxEmpty(workBox))
        return SvResult::NotDone;

    const FloatPoint scale = in.scale;
    IntBox outputBox = boxFromCorners(
        IntPoint(int(float(workBox.lower[0]) * scale[0]), int(float(workBox.lower[1]) * scale[1])),
        IntPoint(int(float(workBox.upper[0] + 1) * scale[0] - 1.0f),
                 int(float(workBox.upper[1] + 1) * scale[1] - 1.0f)));
    const bool anyOutput = intersectBoxInPlace(outputBox, arrayDomain(in.output));
    const blitz::Array<Pixel, 2> sourceOverOutput =
        anyOutput ? viewOverBox(in.source, outputBox) : blitz::Array<Pixel, 2>();

    // A rectangle asks for a preview even when it covers the whole session: a preview never
    // keeps a status change.
    const bool wholeDomain = !in.rectangle && boxEquals(workBox, domain);
    std::unique_ptr<UndoStack> localStack;
    if (!wholeDomain)
        localStack = std::make_unique<UndoStack>(UndoStack::kMaskGenerationGroups);
    UndoStack& undo = wholeDomain ? state.undoStack : *localStack;
    // Counting groups opened, not the group count, takes back exactly this run's groups; the
    // open mark keeps the groups a full stack pushes out (and the redo history) until the
    // run ends, so a roll-back brings them back.
    UndoMarkScope entry(undo);

    const IntPoint margin = contextMargin(statusDomain);
    IntBox contextBox(pointAdd(workBox.lower, IntPoint(-margin[0], -margin[1])), pointAdd(workBox.upper, margin));
    intersectBoxInPlace(contextBox, statusDomain);

    const float opaqueFraction = state.opaqueFraction;
    std::vector<PatchBlendRecord> records = in.patches;
    // The first previewed Patch replaces the work box; one that misses the session's area
    // leaves nothing to compose.
    const auto previewed = std::find_if(records.begin(), records.end(),
                                        [](const PatchBlendRecord& r) { return r.isPreviewed != 0; });
    const IntBox previewBox = previewed != records.end()
                                  ? intersectBoxes(previewed->box, statusDomain)
                                  : IntBox();
    if (previewed != records.end() && isBoxEmpty(previewBox))
        return SvResult::NotDone;
    const WorkBitsGuard workBits(status, workBox, workBox);
    auto undoLocalGroups = [&] {
        while (localStack && localStack->undoGroupCount() > 0)
            localStack->undoGroup(state.pendingDirtyBox);
    };

    try {
        const BlendAreaFill fill = [&](blitz::Array<std::uint8_t, 2> view, std::uint8_t presentClass, float width,
                                       UndoStack& stack, ProgressRange range) {
            const auto widths =
                width != 0.0f ? edgeWidthsFor(state, arrayDomain(view)) : blitz::Array<std::uint8_t, 2>();
            applyFillStatus(state, view, std::nullopt, presentClass, width, widths, &stack, range);
        };
        const BlendAreaInfo info =
            findBlendArea(undo, workBox, status, contextBox, in.autoBlendWidth, progress.split(0.1f), fill);

        if (!info.hasDelete || !info.hasKeep) {
            undoLocalGroups();
            if (anyOutput) {
                if (!info.hasDelete)
                    copyPixels(in.output, in.source, outputBox);
                else
                    clearAlpha<Px>(in.output, outputBox);
            }
            return SvResult::Ok;
        }

        // The mode set, in ascending order: palette matting, membrane, pyramid.
        bool modes[3] = {false, false, true};
        if (previewed != records.end()) {
            const PatchBlendRecord record = *previewed;
            modes[2] = false;
            modes[int(blendModeOf(record))] = true;
            workBox = previewBox;
            excludeOutsideMask(status, record, workBox);
            records.assign(1, record);
        } else {
            for (const PatchBlendRecord& record : records)
                modes[int(blendModeOf(record))] = true;
        }

        blitz::Array<std::uint8_t, 2> ratioPlane;
        resizeArrayToBox(workBox, ratioPlane);
        ratioPlane = ratioByte(in.blendRatio);
        for (const PatchBlendRecord& record : records)
            fillRatio(ratioPlane, record, intersectBoxes(record.box, workBox), ratioByte(record.blendRatio));

        const blitz::Array<DistancePair, 2> distances =
            distanceTransform(viewOverBox(status, workBox), progress.split(0.2f));
        faultPoint("maskKernel.stages");

        // Stage boxes stay inside the work box, where the planes are.
        auto stageBoxOf = [&](const PatchBlendRecord& record) {
            IntBox box = intersectBoxes(record.box, workBox);
            if (in.rectangle)
                intersectBoxInPlace(box, *in.rectangle);
            return box;
        };

        const bool sourceAtWorkResolution = in.source.extent(0) == state.sourceImage.extent(0) &&
                                            in.source.extent(1) == state.sourceImage.extent(1);
        blitz::Array<Pixel, 2> workColour;
        auto feather = [&](const IntBox& box, ColourModel model, const PatchBlendRecord& record, ProgressRange range) {
            if (!anyOutput)
                return;
            if (workColour.numElements() == 0)
                workColour.reference(sourceAtWorkResolution ? in.source : workColourFrom<Px>(state.sourceImage));
            FeatherInputs<Px> f;
            f.workColour.reference(workColour);
            f.coarseBox = box;
            f.opaqueFraction = opaqueFraction;
            f.sourceImage.reference(state.sourceImage);
            f.output.reference(in.output);
            f.source.reference(sourceOverOutput);
            f.status.reference(status);
            f.blendAreaBox = info.box;
            f.scale = scale;
            f.ratioPlane.reference(ratioPlane);
            f.distancePairs.reference(distances);
            f.colourModel = model;
            f.record = record;
            DepthEntries<Px>::featherCore(f, range);
        };

        bool paletteFailed = false;
        if (modes[0]) {
            int n = 0;
            for (const PatchBlendRecord& record : records)
                n += blendModeOf(record) == BlendMode::Octaves;
            int i = 0;
            for (const PatchBlendRecord& record : records) {
                if (blendModeOf(record) != BlendMode::Octaves)
                    continue;
                ++i;
                const IntBox box = stageBoxOf(record);
                if (isBoxEmpty(box))
                    continue;
                markStageCells(status, record, box);
                // Each Patch takes its share of 0.2 .. 0.5, so the reports never go back.
                ProgressRange range = progress.split(0.2f + 0.3f * float(i) / float(n));
                if (anyOutput && DepthEntries<Px>::blendEdges(status, scale, in.output, sourceOverOutput, box, record,
                                                            range, opaqueFraction) != 0)
                    paletteFailed = true;
                markStageCellsDone(viewOverBox(status, box));
            }
        }
        if (modes[1]) {
            for (const PatchBlendRecord& record : records) {
                if (blendModeOf(record) != BlendMode::Membrane)
                    continue;
                const IntBox box = stageBoxOf(record);
                if (isBoxEmpty(box))
                    continue;
                markStageCells(status, record, box);
                feather(box, ColourModel::Membrane, record, progress.split(0.75f));
                markStageCellsDone(viewOverBox(status, box));
            }
        }
        if (modes[2]) {
            markStageCells(status, defaultPatchBlendRecord(), workBox);
            feather(workBox, ColourModel::Pyramid, defaultPatchBlendRecord(), progress.split(0.9f));
            markStageCellsDone(viewOverBox(status, workBox));
        }

        if (paletteFailed && anyOutput)
            copyPixels(in.output, in.source, outputBox);

        if (localStack) {
            writeDiagnostic(DiagnosticStream::Output, "nUndo " + std::to_string(localStack->undoGroupCount()) + "\n");
            undoLocalGroups();
        }
        clearWorkBits(viewOverBox(status, workBox));
        // A failed run keeps nothing, its auto fill included, as a cancelled one.
        if (paletteFailed) {
            state.rollbackTo(entry);
            return SvResult::NotDone;
        }

        std::vector<ForcedEdgeRecord> edges = std::move(in.forcedEdges);
        scaleForcedEdges(edges, scale);
        if (anyOutput && !edges.empty()) {
            blitz::Array<Pixel, 2> output = in.output;
            DepthEntries<Px>::forcedEdgeBands(opaqueFraction, output, sourceOverOutput, status, scale, edges,
                                              progress.split(1.0f));
        }
        return SvResult::Ok;
    } catch (...) {
        try {
            state.rollbackTo(entry);
        } catch (...) {
            throw std::runtime_error("mask generation could not take back its status edits");
        }
        throw;
    }
}

template int maskKernel<Rgba8>(MaskInputs<Rgba8>&, ProgressRange);
template int maskKernel<Rgba16>(MaskInputs<Rgba16>&, ProgressRange);
template int maskKernel<Rgba32768>(MaskInputs<Rgba32768>&, ProgressRange);

int maskKernel8(MaskInputs<Rgba8>& in, ProgressRange progress) { return maskKernel<Rgba8>(in, progress); }
int maskKernel16(MaskInputs<Rgba16>& in, ProgressRange progress) { return maskKernel<Rgba16>(in, progress); }
int maskKernel32768(MaskInputs<Rgba32768>& in, ProgressRange progress)
{
    return maskKernel<Rgba32768>(in, progress);
}

} // namespace sorvane

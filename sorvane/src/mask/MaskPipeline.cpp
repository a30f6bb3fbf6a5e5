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
    if constexpr (Px::eightBit) {
        return sourceImage;
    } else {
        constexpr float factor = Px::eightBitScale;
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

namespace {

// What one run of the pipeline works on, set up by maskKernel and read by its stages.
template <class Px>
struct MaskRun {
    using Pixel = typename Px::Pixel;

    MaskInputs<Px>& in;
    ClassificationState& state;
    blitz::Array<std::uint8_t, 2> status;   ///< the session's status, over its own area
    IntBox statusDomain;
    IntBox workBox;                          ///< narrowed to a previewed Patch's box
    IntBox outputBox;
    bool anyOutput = false;
    blitz::Array<Pixel, 2> sourceOverOutput;
    UndoStack* localStack = nullptr;         ///< a preview's own stack, else null
    std::vector<PatchBlendRecord> records;
    std::optional<PatchBlendRecord> previewed;
    BlendAreaInfo info;
    blitz::Array<std::uint8_t, 2> ratioPlane;
    blitz::Array<DistancePair, 2> distances;
    blitz::Array<Pixel, 2> workColour;       ///< made on the first feathering

    MaskRun(MaskInputs<Px>& inputs, ClassificationState& s) : in(inputs), state(s) {}

    void undoLocalGroups()
    {
        while (localStack && localStack->undoGroupCount() > 0)
            localStack->undoGroup(state.pendingDirtyBox);
    }
};

// The output pixels of the work box and the source over them (anyOutput: any lie inside
// the output).
template <class Px>
void placeOutput(MaskRun<Px>& run)
{
    const FloatPoint scale = run.in.scale;
    const IntBox& w = run.workBox;
    run.outputBox = boxFromCorners(IntPoint(int(float(w.lower[0]) * scale[0]), int(float(w.lower[1]) * scale[1])),
                                   IntPoint(int(float(w.upper[0] + 1) * scale[0] - 1.0f),
                                            int(float(w.upper[1] + 1) * scale[1] - 1.0f)));
    run.anyOutput = intersectBoxInPlace(run.outputBox, arrayDomain(run.in.output));
    if (run.anyOutput)
        run.sourceOverOutput.reference(viewOverBox(run.in.source, run.outputBox));
}

// The blend area with its auto fill. False when the work box lacks Keep or Delete: the
// output is then the source or transparent and the run is over.
template <class Px>
bool blendAreaStage(MaskRun<Px>& run, UndoStack& undo, ProgressRange& progress)
{
    const IntPoint margin = contextMargin(run.statusDomain);
    IntBox contextBox(pointAdd(run.workBox.lower, IntPoint(-margin[0], -margin[1])),
                      pointAdd(run.workBox.upper, margin));
    intersectBoxInPlace(contextBox, run.statusDomain);
    ClassificationState& state = run.state;
    const BlendAreaFill fill = [&](blitz::Array<std::uint8_t, 2> view, std::uint8_t presentClass, float width,
                                   UndoStack& stack, ProgressRange range) {
        const auto widths = width != 0.0f ? edgeWidthsFor(state, arrayDomain(view)) : blitz::Array<std::uint8_t, 2>();
        applyFillStatus(state, view, std::nullopt, presentClass, width, widths, &stack, range);
    };
    run.info = findBlendArea(undo, run.workBox, run.status, contextBox, run.in.autoBlendWidth, progress.split(0.1f),
                             fill);
    if (run.info.hasDelete && run.info.hasKeep)
        return true;
    run.undoLocalGroups();
    if (run.anyOutput) {
        if (!run.info.hasDelete)
            copyOverBox(run.in.output, run.in.source, run.outputBox);
        else
            clearAlpha<Px>(run.in.output, run.outputBox);
    }
    return false;
}

// The mode set, in ascending order: palette matting, membrane, pyramid. A previewed Patch
// alone decides it and becomes the work box.
template <class Px>
std::array<bool, 3> chooseModes(MaskRun<Px>& run, const IntBox& previewBox)
{
    std::array<bool, 3> modes{false, false, true};
    if (run.previewed) {
        const PatchBlendRecord record = *run.previewed;
        modes[2] = false;
        modes[int(blendModeOf(record))] = true;
        run.workBox = previewBox;
        excludeOutsideMask(run.status, record, run.workBox);
        run.records.assign(1, record);
    } else {
        for (const PatchBlendRecord& record : run.records)
            modes[int(blendModeOf(record))] = true;
    }
    return modes;
}

// The ratio plane over the work box (the run's ratio, each Patch's over its box) and the
// distance transform.
template <class Px>
void preparePlanes(MaskRun<Px>& run, ProgressRange& progress)
{
    resizeArrayToBox(run.workBox, run.ratioPlane);
    run.ratioPlane = ratioByte(run.in.blendRatio);
    for (const PatchBlendRecord& record : run.records)
        fillRatio(run.ratioPlane, record, intersectBoxes(record.box, run.workBox), ratioByte(record.blendRatio));
    run.distances.reference(distanceTransform(viewOverBox(run.status, run.workBox), progress.split(0.2f)));
}

// A stage box stays inside the work box, where the planes are.
template <class Px>
IntBox stageBoxOf(const MaskRun<Px>& run, const PatchBlendRecord& record)
{
    IntBox box = intersectBoxes(record.box, run.workBox);
    if (run.in.rectangle)
        intersectBoxInPlace(box, *run.in.rectangle);
    return box;
}

template <class Px>
void feather(MaskRun<Px>& run, const IntBox& box, ColourModel model, const PatchBlendRecord& record,
             ProgressRange range)
{
    if (!run.anyOutput)
        return;
    const blitz::Array<Rgba8::Pixel, 2>& sourceImage = run.state.sourceImage;
    if (run.workColour.numElements() == 0) {
        const bool sourceAtWorkResolution =
            run.in.source.extent(0) == sourceImage.extent(0) && run.in.source.extent(1) == sourceImage.extent(1);
        run.workColour.reference(sourceAtWorkResolution ? run.in.source : workColourFrom<Px>(sourceImage));
    }
    FeatherInputs<Px> f;
    f.workColour.reference(run.workColour);
    f.coarseBox = box;
    f.opaqueFraction = run.state.opaqueFraction;
    f.sourceImage.reference(sourceImage);
    f.output.reference(run.in.output);
    f.source.reference(run.sourceOverOutput);
    f.status.reference(run.status);
    f.blendAreaBox = run.info.box;
    f.scale = run.in.scale;
    f.ratioPlane.reference(run.ratioPlane);
    f.distancePairs.reference(run.distances);
    f.colourModel = model;
    f.record = record;
    DepthEntries<Px>::featherCore(f, range);
}

// Edge blending for the Patches that use palette matting; true when a palette search failed.
template <class Px>
bool paletteMattingStage(MaskRun<Px>& run, ProgressRange& progress)
{
    int n = 0;
    for (const PatchBlendRecord& record : run.records)
        n += blendModeOf(record) == BlendMode::Octaves;
    bool failed = false;
    int i = 0;
    for (const PatchBlendRecord& record : run.records) {
        if (blendModeOf(record) != BlendMode::Octaves)
            continue;
        ++i;
        const IntBox box = stageBoxOf(run, record);
        if (isBoxEmpty(box))
            continue;
        markStageCells(run.status, record, box);
        // Each Patch takes its share of 0.2 .. 0.5, so the reports never go back.
        ProgressRange range = progress.split(0.2f + 0.3f * float(i) / float(n));
        if (run.anyOutput
            && DepthEntries<Px>::blendEdges(run.status, run.in.scale, run.in.output, run.sourceOverOutput, box, record,
                                            range, run.state.opaqueFraction) != 0)
            failed = true;
        markStageCellsDone(viewOverBox(run.status, box));
    }
    return failed;
}

// Feathering with the membrane colour model for the Patches that ask for it.
template <class Px>
void membraneStage(MaskRun<Px>& run, ProgressRange& progress)
{
    for (const PatchBlendRecord& record : run.records) {
        if (blendModeOf(record) != BlendMode::Membrane)
            continue;
        const IntBox box = stageBoxOf(run, record);
        if (isBoxEmpty(box))
            continue;
        markStageCells(run.status, record, box);
        feather(run, box, ColourModel::Membrane, record, progress.split(0.75f));
        markStageCellsDone(viewOverBox(run.status, box));
    }
}

// Feathering with the pyramid colour model over the rest of the work box.
template <class Px>
void pyramidStage(MaskRun<Px>& run, ProgressRange& progress)
{
    markStageCells(run.status, defaultPatchBlendRecord(), run.workBox);
    feather(run, run.workBox, ColourModel::Pyramid, defaultPatchBlendRecord(), progress.split(0.9f));
    markStageCellsDone(viewOverBox(run.status, run.workBox));
}

// The forced-edge bands, last, in output pixels.
template <class Px>
void forcedEdgeStage(MaskRun<Px>& run, ProgressRange& progress)
{
    std::vector<ForcedEdgeRecord> edges = std::move(run.in.forcedEdges);
    scaleForcedEdges(edges, run.in.scale);
    if (!run.anyOutput || edges.empty())
        return;
    blitz::Array<typename Px::Pixel, 2> output = run.in.output;
    DepthEntries<Px>::forcedEdgeBands(run.state.opaqueFraction, output, run.sourceOverOutput, run.status, run.in.scale,
                                      edges, progress.split(1.0f));
}

// The stages in their fixed order, after the set-up.
template <class Px>
MaskOutcome runStages(MaskRun<Px>& run, UndoStack& undo, UndoMarkScope& entry, const IntBox& previewBox,
              ProgressRange& progress)
{
    if (!blendAreaStage(run, undo, progress))
        return MaskOutcome::Written;
    const std::array<bool, 3> modes = chooseModes(run, previewBox);
    preparePlanes(run, progress);
    faultPoint("maskKernel.stages");

    const bool paletteFailed = modes[0] && paletteMattingStage(run, progress);
    if (modes[1])
        membraneStage(run, progress);
    if (modes[2])
        pyramidStage(run, progress);
    if (paletteFailed && run.anyOutput)
        copyOverBox(run.in.output, run.in.source, run.outputBox);

    if (run.localStack) {
        writeDiagnostic(DiagnosticStream::Output, "nUndo " + std::to_string(run.localStack->undoGroupCount()) + "\n");
        run.undoLocalGroups();
    }
    clearWorkBits(viewOverBox(run.status, run.workBox));
    // A failed run keeps nothing, its auto fill included, as a cancelled one.
    if (paletteFailed) {
        run.state.rollbackTo(entry);
        return MaskOutcome::NotWritten;
    }
    forcedEdgeStage(run, progress);
    return MaskOutcome::Written;
}

} // namespace

template <class Px>
MaskOutcome maskKernel(MaskInputs<Px>& in, ProgressRange progress)
{
    MaskRun<Px> run(in, *in.state);
    ClassificationState& state = run.state;
    const IntBox domain = state.analysisDomain();
    // A status image larger than the session's image: the stages read the session's pixels
    // wherever they read status, so the view stops at the session's area.
    run.statusDomain = intersectBoxes(arrayDomain(in.status), domain);
    if (isBoxEmpty(run.statusDomain))
        return MaskOutcome::NotWritten;
    run.status.reference(viewOverBox(in.status, run.statusDomain));

    run.workBox = run.statusDomain;
    if (in.rectangle)
        intersectBoxInPlace(run.workBox, *in.rectangle);
    if (isBoxEmpty(run.workBox))
        return MaskOutcome::NotWritten;
    placeOutput(run);

    // A rectangle asks for a preview even when it covers the whole session: a preview never
    // keeps a status change.
    const bool wholeDomain = !in.rectangle && boxEquals(run.workBox, domain);
    std::unique_ptr<UndoStack> localStack;
    if (!wholeDomain)
        localStack = std::make_unique<UndoStack>(UndoStack::kMaskGenerationGroups);
    run.localStack = localStack.get();
    UndoStack& undo = wholeDomain ? state.undoStack : *localStack;
    // Counting groups opened, not the group count, takes back exactly this run's groups; the
    // open mark keeps the groups a full stack pushes out (and the redo history) until the
    // run ends, so a roll-back brings them back.
    UndoMarkScope entry(undo);

    run.records = in.patches;
    // The first previewed Patch replaces the work box; one that misses the session's area
    // leaves nothing to compose.
    const auto previewed = std::find_if(run.records.begin(), run.records.end(),
                                        [](const PatchBlendRecord& r) { return r.isPreviewed != 0; });
    const IntBox previewBox =
        previewed != run.records.end() ? intersectBoxes(previewed->box, run.statusDomain) : IntBox();
    if (previewed != run.records.end() && isBoxEmpty(previewBox))
        return MaskOutcome::NotWritten;
    if (previewed != run.records.end())
        run.previewed = *previewed;
    const WorkBitsGuard workBits(run.status, run.workBox, run.workBox);

    try {
        return runStages(run, undo, entry, previewBox, progress);
    } catch (...) {
        try {
            state.rollbackTo(entry);
        } catch (...) {
            throw std::runtime_error("mask generation could not take back its status edits");
        }
        throw;
    }
}

template MaskOutcome maskKernel<Rgba8>(MaskInputs<Rgba8>&, ProgressRange);
template MaskOutcome maskKernel<Rgba16>(MaskInputs<Rgba16>&, ProgressRange);
template MaskOutcome maskKernel<Rgba32768>(MaskInputs<Rgba32768>&, ProgressRange);

MaskOutcome maskKernel8(MaskInputs<Rgba8>& in, ProgressRange progress) { return maskKernel<Rgba8>(in, progress); }
MaskOutcome maskKernel16(MaskInputs<Rgba16>& in, ProgressRange progress) { return maskKernel<Rgba16>(in, progress); }
MaskOutcome maskKernel32768(MaskInputs<Rgba32768>& in, ProgressRange progress)
{
    return maskKernel<Rgba32768>(in, progress);
}

} // namespace sorvane

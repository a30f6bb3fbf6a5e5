#include "classification/Rancour.h"

#include "classification/AnalysisState.h"
#include "classification/FeatureEnvelopes.h"
#include "core/FaultInjection.h"
#include "image/ArrayBoxes.h"
#include "pool/BandCopies.h"
#include "pool/ProcessorCount.h"
#include "pool/RowBands.h"

#include <algorithm>
#include <array>

namespace sorvane {

namespace {

// Rows of the work image's copy per band of the pool: the copy is the first touch of a fresh
// plane, which on one thread took a tenth of a 4 MP phase.
constexpr int kCopyBandRows = 256;

void copyPixels(const blitz::Array<Rgba8::Pixel, 2>& source, blitz::Array<Rgba8::Pixel, 2>& target,
                ProgressRange progress)
{
    const IntBox box = arrayDomain(source);
    resizeArrayToBox(box, target);
    copyOverBoxInBands(target, source, box, kCopyBandRows, progress);
}

// Rows per band of the two passes, about: the band's input reaches the window size further,
// so bands much taller than a window keep that overlap small.
constexpr int kEnvelopeBandRows = 128;
constexpr int kLeastEnvelopeBandRows = 32;

// The band height near kEnvelopeBandRows that cuts box into whole rounds of the pool's
// workers: 13 bands of a 4 MP photo left 3 of 8 workers idle through each pass's last round.
int envelopeBandRows(const IntBox& box)
{
    const int rows = box.upper[0] - box.lower[0] + 1;
    const int workers = std::max(processorCount(), 1);
    int bands = (rows + kEnvelopeBandRows - 1) / kEnvelopeBandRows;
    bands = (bands + workers - 1) / workers * workers;
    return std::max(kLeastEnvelopeBandRows, (rows + bands - 1) / bands);
}

// work(item, partDone) for items count - 1 down to 0 on the classification pool; an item is
// made of `parts` parts, and work calls partDone() as each is done. Each part done reports the
// share of parts done, under the pool's lock: on a large image a band of one step takes
// about a second, so the bar moves from the phase's start to its end (a report as an item is
// taken would leave the last items, which run side by side, silent; one as a whole item is
// done would leave the step's first second silent, every worker being in its first item).
template <class Work>
void runRancourParts(AnalysisState& state, int count, int parts, ProgressRange progress, Work&& work)
{
    WorkerPool& pool = state.rancourPool;
    pool.reset(count - 1);
    int done = 0;
    const float total = static_cast<float>(count) * static_cast<float>(parts);
    const auto partDone = [&] { pool.locked([&] { progress.progress(static_cast<float>(++done) / total); }); };
    pool.run(std::min(processorCount(), std::max(count, 1)), [&](int) {
        return [&] {
            for (int item = pool.nextItem(); item != -1; item = pool.nextItem())
                work(item, partDone);
        };
    });
    progress.progress(1.0f);
}

// As runRancourParts with items of one part.
template <class Work>
void runRancourItems(AnalysisState& state, int count, ProgressRange progress, Work&& work)
{
    runRancourParts(state, count, 1, progress, [&](int item, const auto& partDone) {
        work(item);
        partDone();
    });
}

// The three jobs' envelopes, step by step; within a step every job and band is independent.
// The two filtering passes take the phase's time, the second (six single percentiles per
// band) about as long as the first.
void runEnvelopeSteps(AnalysisState& state, std::array<classification::RancourJob, 3>& jobs, ProgressRange& progress)
{
    std::array<PlanePairEnvelopes, 3> envelopes;
    const int textureWindow = state.textureWindow;
    runRancourItems(state, 3, progress.split(0.005f), [&](int j) {
        faultPoint("classifyPlanePair");
        const auto job = static_cast<std::size_t>(j);
        envelopes[job].prepare(state, jobs[job].lower, jobs[job].upper, jobs[job].colour, textureWindow);
    });
    if (!envelopes[0].filtering())
        return;   // the three share the box and the window
    const RowBands bands(envelopes[0].box(), envelopeBandRows(envelopes[0].box()));
    runRancourItems(state, 3 * bands.count, progress.split(0.02f), [&](int i) {
        envelopes[static_cast<std::size_t>(i % 3)].quantise(bands.first(i / 3), bands.last(i / 3));
    });
    for (PlanePairEnvelopes& e : envelopes)
        e.finishQuantising();
    runRancourItems(state, 3 * bands.count, progress.split(0.5f), [&](int i) {
        envelopes[static_cast<std::size_t>(i % 3)].firstPass(bands.first(i / 3), bands.last(i / 3));
    });
    // Edge copies and a free only: not worth the pool's threads.
    for (PlanePairEnvelopes& e : envelopes)
        e.finishFirstPass();
    // One item per band, all six planes: the planes interleave in the feature pixels, so
    // workers on different planes of one band would write the same cache lines, and one
    // worker keeps the band's pixels in its caches from plane to plane.
    runRancourParts(state, bands.count, 6, progress.split(1.0f), [&](int band, const auto& planeDone) {
        for (std::size_t plane = 0; plane < 6; ++plane) {
            envelopes[plane % 3].secondPass(plane >= 3, bands.first(band), bands.last(band));
            planeDone();
        }
    });
}

} // namespace

void runClassificationPhase(AnalysisState& state, ProgressRange progress)
{
    if (state.featureImageState == AnalysisState::kFeatureImageCurrent)
        return;
    // The work image's copy (none when a failed run left it valid) takes the first 1 %.
    ProgressRange copy = progress.split(0.01f);
    if (state.workImageValid != 1) {
        copyPixels(state.sourceImage, state.workImage, copy);
        state.workImageValid = 1;
    }
    copy.progress(1.0f);

    FeatureImage features;
    const IntBox box = arrayDomain(state.workImage);
    resizeArrayToBox(box, features);
    if (!isBoxEmpty(box)) {
        // Views are made and dropped here, on the starting thread; the workers only write
        // through them. Leaving this scope drops them, so releasing the work image below
        // frees its memory.
        std::array<classification::RancourJob, 3> jobs;
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            const int plane = static_cast<int>(j);
            jobs[j].lower.reference(features.extractComponent(std::uint8_t(), plane, kFeaturePlanes));
            jobs[j].upper.reference(features.extractComponent(std::uint8_t(), plane + 3, kFeaturePlanes));
            jobs[j].colour.reference(state.workImage.extractComponent(std::uint8_t(), classification::kJobChannel[j], 4));
        }
        runEnvelopeSteps(state, jobs, progress);
    }

    state.workImage.free();
    state.workImageValid = 0;
    resetParameterSnapshots(state, features);
    // The watershed phase starts over on the new image; its label allocators keep counting.
    state.globalClassification.reset(state.featureImage);
    state.featureImageState = AnalysisState::kFeatureImageCurrent;
}

} // namespace sorvane

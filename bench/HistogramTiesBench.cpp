// What the histogram flood's tie rule does to the analysis's regions. The flood by bands of
// counts (what the analysis runs) gives every bin the label the flood with a queue gives it,
// but where edges to a bin tie on level, plateau and path: the queue served those in its
// heap's layout, the bands give the bin to the cluster whose seed comes first. Both floods run
// on the same histograms of a standard photograph, then the same partition, and the group
// labels are compared with the queue's as the reference.
//
// Counters: "binsDiffer" the share of level-0 bins whose label differs, "recall" the share of
// the reference groups' boundary pixels with a boundary pixel of the bands' groups within 2
// pixels, "precision" the same the other way round, "underseg" and "undersegBack" the
// undersegmentation error of each over the other, "groupsQueue" and "groupsBands" the
// group counts.
#include "RegionAgreement.h"
#include "support/Photos.h"

#include "classification/ClassificationState.h"
#include "classification/GlobalClassification.h"
#include "classification/HistogramUpdaters.h"
#include "classification/HistogramWatershed.h"
#include "classification/Rancour.h"
#include "classification/StatePartition.h"
#include "segmentation/EdgeWidths.h"
#include "segmentation/GradientUpdaters.h"
#include "segmentation/SegmentLabelCleanup.h"
#include "segmentation/SegmentLabels.h"
#include "segmentation/Segmentation.h"
#include "session/SvInSession.h"
#include "watershed/Watershed.h"

#include <Sorvane.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

using namespace sorvane;
using namespace regionagreement;
using tessaro::testsupport::loadStandardPhoto;
using tessaro::testsupport::Photo;
using tessaro::testsupport::PhotoSize;

struct Regions {
    Labels groups;
    std::vector<std::int32_t> level0;   ///< the level-0 bins' labels
};

// Each level flooded with the queue, as the flood before the bands did.
void floodWithQueue(classification::FeatureClassification& g)
{
    for (int level = 0; level < classification::FeatureClassification::kLevels; ++level) {
        auto& h = g.histograms[static_cast<std::size_t>(level)];
        const BinNeighbours table = neighbourTable(h);
        HistogramGraph graph(h, table);
        auto& allocator = g.allocators[static_cast<std::size_t>(level)];
        Watershed<HistogramGraph>::watershedInner(graph, allocator, ProgressRange());
        g.levelResults[static_cast<std::size_t>(level)] = allocator.count;
    }
}

// A first analysis up to the partition, its histograms flooded one way or the other.
Regions analyse(const Photo& photo, bool queue)
{
    SvLibrary* library = SvInit();
    SvSession* session = SvBeginSession(library, photo.width, photo.height, photo.rowBytes(), 1,
                                        const_cast<std::uint8_t*>(photo.data()));
    auto& s = *static_cast<SvInSession*>(session);
    ClassificationState& st = s.state();
    loadClassificationParameters(st, s.variables());
    st.featureImage.free();
    st.featureImageState = 0;
    runClassificationPhase(st, ProgressRange());
    auto& g = st.globalClassification;
    classification::buildWatershedHistograms(g, ProgressRange());
    Regions r;
    if (queue)
        floodWithQueue(g);
    else
        classification::runWatershedPool(g, ProgressRange());
    for (std::uint32_t b = 0; b < g.histograms[0].size(); ++b)
        r.level0.push_back(g.histograms[0].bin(b).label);
    bool changed = classification::runHistogramUpdaters(st, ProgressRange());
    changed = classification::watershedFirstAllPlanes(st, changed, ProgressRange()) || changed;
    changed = classification::runGradientUpdaters(st, changed, ProgressRange()) || changed;
    changed = classification::estimateEdgeWidths(st, changed, ProgressRange()) || changed;
    classification::buildSegmentLabels(st, changed, ProgressRange());
    st.planeSnapshots.fill(st.params);
    st.segmentationSnapshot = st.params;
    cleanSegmentLabels(st.params.imageTol, st.imageBox, st.segmentLabelFrame, st.segmentCount);
    buildAnalysisPartition(st, ProgressRange());
    // Pixels without a group (-1) count as one more group.
    const int count = st.partition.groupCount;
    r.groups = labelsOf(st.partition.groupLabels, IntBox{{0, 0}, {st.partition.groupLabels.rows() - 1,
                                                                   st.partition.groupLabels.columns() - 1}},
                        count + 1);
    for (std::int32_t& label : r.groups.at)
        label = label < 0 ? count : label;
    SvFinish(library);
    return r;
}

void BM_HistogramTiesQuality(benchmark::State& state)
{
    const auto photo = loadStandardPhoto(static_cast<PhotoSize>(state.range(0)));
    if (!photo) {
        state.SkipWithError(tessaro::testsupport::kPhotoNotInstalled);
        return;
    }
    for (auto _ : state) {
        const Regions queue = analyse(*photo, true);
        const Regions bands = analyse(*photo, false);
        std::size_t differ = 0;
        for (std::size_t b = 0; b < queue.level0.size(); ++b)
            differ += queue.level0[b] != bands.level0[b];
        const std::vector<std::uint8_t> queueEdges = boundaries(queue.groups), bandEdges = boundaries(bands.groups);
        state.counters["binsDiffer"] = queue.level0.empty() ? 0.0 : double(differ) / double(queue.level0.size());
        state.counters["recall"] = recall(queue.groups, queueEdges, bandEdges);
        state.counters["precision"] = recall(queue.groups, bandEdges, queueEdges);
        state.counters["underseg"] = undersegmentation(bands.groups, queue.groups);
        state.counters["undersegBack"] = undersegmentation(queue.groups, bands.groups);
        state.counters["groupsQueue"] = queue.groups.count - 1;
        state.counters["groupsBands"] = bands.groups.count - 1;
    }
}
BENCHMARK(BM_HistogramTiesQuality)
    ->ArgName("size")
    ->Arg(static_cast<int>(PhotoSize::Small))
    ->Arg(static_cast<int>(PhotoSize::Medium))
    ->Arg(static_cast<int>(PhotoSize::Large))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

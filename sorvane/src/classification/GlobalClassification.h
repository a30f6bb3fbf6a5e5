#pragma once
// Phase 2 of the analysis: the pixels are clustered by their feature vectors alone. The
// feature image is counted into a sparse histogram (level 0), six coarser levels are built
// by halving every key byte again and again, and the watershed labels the bins of all
// seven levels on a worker pool, one level per item. A flooded level is then kept as its
// keys' labels alone (LevelLabels), which is all that is read of it afterwards.

#include "classification/FeatureHistogram.h"
#include "classification/HistogramWatershed.h"
#include "classification/LevelLabels.h"
#include "pool/LevelLatch.h"
#include "pool/WorkerPool.h"
#include "progress/ProgressRange.h"
#include "progress/StopRequest.h"
#include "watershed/LabelAllocator.h"

#include <blitz/array.h>

#include <array>
#include <cstdint>

namespace sorvane::classification {

template <class T, int N, class Label>
class GlobalClassification {
    static_assert(N == 6 && sizeof(T) == 1, "feature histograms key six bytes");

public:
    static constexpr int kLevels = 7;
    using FeaturePixel = blitz::TinyVector<T, N>;
    using FeatureImage = blitz::Array<FeaturePixel, 2>;

    /// The worker of the watershed pool: takes levels from the queue and floods each with its
    /// neighbour table, which it frees afterwards. With a stop request, each flood reports
    /// to it (and so ends with SvExCancel once a stop is asked for). With a latch, each
    /// level's labels take the place of its histogram and the level is announced after it.
    template <int Items>
    struct Watershedder {
        GlobalClassification* g;
        std::array<BinNeighbours, Items>* neighbours;
        StopRequest* stop = nullptr;
        LevelLatch* done = nullptr;
        void operator()();
    };

    /// Seven empty histograms, every level result -1, fresh allocators.
    GlobalClassification();
    GlobalClassification(const GlobalClassification&) = delete;
    GlobalClassification& operator=(const GlobalClassification&) = delete;

    /// For a new feature image: binds it, empties the histograms and the labels and sets
    /// every level result to -1. The allocators are kept, so labels continue their numbering.
    void reset(const FeatureImage& image);

    /// True when every level has been flooded.
    bool levelsComplete() const;

    /// Turns every flooded level still held as a histogram into its labels (the histogram
    /// is emptied). Levels not flooded are left alone.
    void labelFloodedLevels();

    /// The cluster label of a pixel's feature vector at a level (from its histogram or, once
    /// labelled, its labels), -1 when that level has no bin for it (a level not counted yet).
    Label clusterOf(int level, const FeaturePixel& pixel) const;

    FeatureImage featureImage;
    std::array<FeatureHistogram, kLevels> histograms;
    /// A level's labels once labelFloodedLevels or the pool (with a latch) has made them;
    /// its histogram is then empty.
    std::array<LevelLabels, kLevels> labels;
    /// Per level: the allocator's count after its flood (labels lie below it); -1 = not done.
    std::array<Label, kLevels> levelResults;
    std::array<LabelAllocator, kLevels> allocators;
    WorkerPool watershedPool;
};

using FeatureClassification = GlobalClassification<unsigned char, 6, int>;

inline constexpr const char* kGlobalClassificationHeader = "sorvane/include/classification/GlobalClassification";

/// Phase 2: histograms and their flood. Returns at once, reporting nothing, when every
/// level result is set. Raises SvExCancel from a progress report of the counting, or the
/// pool's SvExCancel / kWorkerFailureText / std::bad_alloc. Engine thread; starts and joins
/// the pool.
void runWatershedPhase(FeatureClassification& g, ProgressRange range);

/// Level 0 from the pixels on the first half of the range, levels 1 to 6 on the second.
/// The histograms and labels are emptied first, so a run after an interrupted one counts
/// afresh.
void buildWatershedHistograms(FeatureClassification& g, ProgressRange range);

/// Counts every pixel of g's feature image into the empty level-0 histogram (std::invalid_argument
/// for a used one), with the bins numbered in the storage order of their first pixels. The
/// count runs on g's pool, one shard of the keys per processor (processorCount()); the result
/// does not depend on their number. Reports (row - first row) / rows with the "histogram"
/// checkpoint at the first pixel of every row whose index is a multiple of 2048, from a
/// worker under the pool's lock; a cancel from a report ends the count with SvExCancel.
void countHistogram(FeatureClassification& g, FeatureHistogram& level0, ProgressRange range);

/// Levels 1 to 6, each from the one below; step k runs on [1 - 2^(1-k), 1 - 2^-k] of the
/// range, so the last 1/64 is never reported.
void histogramSubsample(std::array<FeatureHistogram, FeatureClassification::kLevels>& levels, ProgressRange range);

/// Adds every source bin, its key bytes shifted right by shift (0..7), into the empty
/// destination (std::invalid_argument for a used one), in source bin order, on a pool of
/// its own as countHistogram counts. Reports i / bins at every 65535th bin (from bin 0) with
/// the "histogram subsample internal" checkpoint (from a worker, under the pool's lock), and
/// 1 with "histogram subsample" at the end.
void histogramSubsampleInternal(const FeatureHistogram& source, FeatureHistogram& destination, ProgressRange range,
                                int shift);

/// The second half of phase 2: finds the neighbour bins of every level, then floods levels
/// 6, 5, ..., 0, both on one worker per processor (processorCount(), read once), and stores
/// each allocator's count into its level result. The range is not reported to: the floods
/// run without a progress target. With a stop request, the neighbour search (per band) and
/// the floods (every Watershed::kReportEvery steps) check it and end with SvExCancel once a
/// stop was asked for: the level being flooded keeps result -1 and part of its labels, and
/// its allocator has moved on, as after a cancel inside the phase; levels already done keep
/// their results. With a latch (the analysis), each level's search table is freed before its
/// flood (which reads bins only), its labels are made once it ends, the histogram is emptied
/// and the level announced, so its labels may be read while other levels are flooded; the
/// latch is closed when the floods end, whole or not. A level whose flood was stopped there
/// has lost its keys and search table too (clusterOf answers -1 for it) until the histograms
/// are counted again.
void runWatershedPool(FeatureClassification& g, ProgressRange range, StopRequest* stop = nullptr,
                      LevelLatch* done = nullptr);

/// The pool's queue: levels 6 down to 0, then -1; -1 at once after a cancel or failure.
int nextWatershedItem(FeatureClassification& g);

} // namespace sorvane::classification

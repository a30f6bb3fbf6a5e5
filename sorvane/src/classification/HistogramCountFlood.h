#pragma once
// The histogram flood without a queue, by bands of counts, on the pool.
//
// Why no queue is needed: an edge carries at most count >> 1 of the bin it leaves, and a bin of
// count c is labelled either as a seed or through an edge of level c or more (an edge of a lower
// level is served only once every seed above that level, c among them, has been passed). So the
// only edges that ever label a bin come from neighbours of at least twice its count, which the
// flood has labelled, and whose every such edge it has queued, before that bin's own turn: the
// flood gives each bin the label of the first edge, by level, plateau and path, of those its
// labelled neighbours of at least twice its count push to it, and a bin with none of level c or
// more becomes a seed. That is a pass over the bins by falling count in which each bin reads its
// neighbours only; bins of counts in [2^k, 2^(k+1)) read only bins of higher bands, so each band
// is one parallel pass. The queue served edges that tie on level, plateau and path in its heap's
// layout; here the cluster whose seed comes first takes the bin, so the labels depend on
// nothing but the histogram (and on no worker count). Clusters are numbered in seed order
// (count down, then bin number), as the queue flood's allocator numbers them.

#include "classification/FeatureHistogram.h"
#include "classification/HistogramWatershed.h"
#include "progress/ProgressRange.h"
#include "watershed/LabelAllocator.h"

namespace sorvane {

/// Floods h (every bin unlabelled, every count at least 1) as above; neighbours must be h's
/// table. Answers false, leaving h untouched, for a histogram the argument does not hold for
/// (a bin of count 0 or one labelled already): the caller floods that one with the queue.
/// range gets the share of bands done (SvExCancel from a report leaves h partly labelled).
bool floodHistogramByCounts(classification::FeatureHistogram& h, const BinNeighbours& neighbours,
                            LabelAllocator& allocator, ProgressRange range = ProgressRange());

} // namespace sorvane

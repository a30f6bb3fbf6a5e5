#pragma once
// The segment labels' flood of a large image in row bands side by side, then the strips
// between them, so that the flood's work spreads over the workers.

#include "geometry/Boxes.h"
#include "progress/ProgressRange.h"
#include "segmentation/PixelFlood.h"
#include "watershed/LabelAllocator.h"

namespace sorvane::classification {

/// How an image box's rows are cut for the flood: `bands` bands with a strip of `stripRows`
/// rows between each two. One band is the one flood of the whole box.
struct FloodBands {
    int bands = 1;
    int stripRows = 0;
};

/// The cut for a box of rows x columns pixels: one band below two million pixels (there the
/// one flood takes some tens of milliseconds) or where bands do not fit, else a fixed number
/// of bands, whatever the worker count, so the labels never depend on the machine.
FloodBands floodBandsFor(int rows, int columns);

/// Whether cut can flood a box of rows x columns pixels in bands: at least two bands, each at
/// least three strips high, and few enough pixels a band for its labels.
bool isBandedCut(int rows, int columns, FloodBands cut);

/// Labels every pixel of box (frame rows and columns from 0, unlabelled on entry, the frame
/// around it labelled) as floodPixelLabels would, but band by band: each band is flooded on
/// its own, the rows beyond it held as walls; then each strip is flooded from the labelled
/// rows above and below it (reached at the levels their bands reached them at), and
/// clusters that meet in a strip at a level at or above the lower of their seeds' values are
/// joined, as one flood would have flooded the lower seed from the higher. The labels are
/// then numbered from the allocator: one label per joined cluster, in band order. Bands and
/// strips run on a pool of processorCount() workers; any worker count gives the same labels.
/// The cut must be banded for the box (isBandedCut), else std::invalid_argument. range gets the bands'
/// and strips' shares as they finish; SvExCancel leaves the frame partly labelled.
void floodPixelLabelsInBands(const PixelFloodGrid& grid, const IntBox& box, FloodBands cut,
                             LabelAllocator& allocator, ProgressRange range);

} // namespace sorvane::classification

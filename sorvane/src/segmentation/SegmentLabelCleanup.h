#pragma once
// Clean-up of the segment labels before the Patch clip, the region partition and the
// outlines use them: single pixels whose label no 4-neighbour shares are refilled from the
// labels around them, and every 4-connected area of equal label becomes one segment,
// numbered from 0 in the storage order of its first pixel.

#include "geometry/Boxes.h"
#include "progress/ProgressRange.h"

#include <blitz/array.h>

#include <cstdint>

namespace sorvane {

/// The whole clean-up. Does nothing unless imageTol > 1.0 (a NaN is not above). Otherwise
/// rewrites labelFrame over domain with labels 0 .. segmentCount - 1, sets every element of
/// labelFrame outside domain to -1 and stores the new segmentCount. segmentCount on entry
/// is the segmentation's label count (a hint for the vote table; labels above it are
/// handled, not read out of bounds).
///
/// labelFrame must cover domain grown by 1 on every side (the segmentation frame has 2);
/// otherwise throws std::invalid_argument and changes nothing. An empty domain gives
/// segmentCount 0. Engine thread. The steps rewrite labelFrame in place; the first and third
/// run in bands of rows on a pool of processorCount() workers, with the result of one pass
/// over the domain. Every working array is allocated before the labels over domain are
/// touched (the vote table grows later only for labels above segmentCount), so on
/// std::bad_alloc only the frame outside domain may have changed and segmentCount is kept.
///
/// Reports to range per band of rows of each step (from the pool's workers, one at a time);
/// SvExCancel from a report leaves labelFrame partly rewritten and segmentCount as it was,
/// so a cancelled analysis must be followed by a full one (the facade's is).
void cleanSegmentLabels(float imageTol, const IntBox& domain, blitz::Array<std::int32_t, 2>& labelFrame,
                        std::int32_t& segmentCount, ProgressRange range = ProgressRange());

/// Step one, in place: turns the labels L over domain into K, K(p) = L(p) where p has a
/// 4-neighbour with the same label, else 0. The neighbours one beyond the right and lower
/// edges of domain count, those beyond the left and upper edges do not (as in one backward
/// walk over domain); elements outside domain are read, never written. labels must cover
/// domain grown by 1. Runs in bands of rows on a pool.
void keepSharedLabels(const IntBox& domain, blitz::Array<std::int32_t, 2>& labels);

/// Step two: every 0 of K inside domain takes the label that first reaches the highest
/// vote of its four direct neighbours (then its four diagonal ones), or becomes -1 with its
/// unlabelled direct neighbours when one of those is below 1. count sizes the vote table;
/// it grows for larger labels. K must cover domain grown by 1. Reports to range every few
/// hundred rows.
void fillLabelGaps(const IntBox& domain, blitz::Array<std::int32_t, 2>& kept, std::int32_t count,
                   ProgressRange range = ProgressRange());

/// Step three, in place: numbers the 4-connected components of equal K over domain 0, 1, ...
/// in the storage order of their first pixels and writes the numbers over K there; count is
/// the number of components. K outside domain must differ from every K inside it (the
/// clean-up writes -2 there) and is not written. labels must cover domain grown by 1.
/// Reports to range per band of rows of its two pool runs.
void relabelComponents(const IntBox& domain, blitz::Array<std::int32_t, 2>& labels, std::int32_t& count,
                       ProgressRange range = ProgressRange());

} // namespace sorvane

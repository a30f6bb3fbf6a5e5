#pragma once
// Running-window line filters: along one index of a two-dimensional array, every position
// gets the combination of the c consecutive elements that end there, under an associative
// operation. The van Herk / Gil-Werman block form makes the cost per element independent
// of c: a forward and a backward scan within blocks of c elements, then one combination
// per output. Separable square windows are two passes, the second across.
//
// Members of the family are the operation types below; the kernels are instantiated for
// exactly these four in LineFilters.cpp.

#include "geometry/Boxes.h"
#include "morphology/Histogram1D.h"
#include "progress/ProgressRange.h"

#include <blitz/array.h>

#include <cstdint>

namespace sorvane {

// An operation supplies its element type, the copy used where a block starts and the
// combination target = a (+) b. The target is never one of the operands.

struct ByteMaximum {
    using Element = std::uint8_t;
    void copy(Element& target, const Element& source) const { target = source; }
    void combine(Element& target, const Element& a, const Element& b) const { target = a > b ? a : b; }
};

struct ByteMinimum {
    using Element = std::uint8_t;
    void copy(Element& target, const Element& source) const { target = source; }
    void combine(Element& target, const Element& a, const Element& b) const { target = a < b ? a : b; }
};

/// Block starts copy the value unchanged, so a window of 1 passes values other than 0 and
/// 1 through; every combination yields 0 or 1.
struct IntOr {
    using Element = std::int32_t;
    void copy(Element& target, const Element& source) const { target = source; }
    void combine(Element& target, const Element& a, const Element& b) const { target = (a != 0 || b != 0) ? 1 : 0; }
};

/// Histogram sum: mergeHistograms with the colour bits and minimum shift 0. Copies and
/// merges replace the target's range and counts; its mode fields stay.
struct HistogramMerge {
    using Element = classification::Histogram1D;
    int colourBits;
    void copy(Element& target, const Element& source) const { classification::copyHistogram(target, source); }
    void combine(Element& target, const Element& a, const Element& b) const
    {
        classification::mergeHistograms(target, a, b, colourBits, 0);
    }
};

template <class Op>
using LinePlane = blitz::Array<typename Op::Element, 2>;

/// Filters the source x over the box (inside x's domain) along the first index with window
/// c >= 1 and writes y(j, k) = x(j - c + 1, k) (+) ... (+) x(j, k) for every position of the
/// valid box V = {(lower.row + c - 1, lower.column), upper}, which it returns. Nothing
/// outside V is written; an empty V (c longer than the lines) is returned at once with no
/// writes and no report. y is any view containing V and may share x's storage: each line
/// is read whole before it is written.
///
/// Progress: after each column whose index is a multiple of 128 the range's target, if
/// any, gets the fraction (column - lower.column + 1) / columns mapped into [start, end],
/// with the checkpoint message "convolve line fast"; the range's own fraction stays.
/// SvExCancel from a report propagates with the columns before it written.
/// Throws std::invalid_argument for c < 1 or a box that leaves x or a V that leaves y.
/// Runs on the calling thread; calls on different arrays may run at the same time.
template <class Op>
IntBox runningLineFilter(const LinePlane<Op>& x, const IntBox& box, LinePlane<Op> y, int c, const Op& op,
                         ProgressRange range);

/// The same along the second index, through transposed views of x and y; the box and the
/// result are in x's (untransposed) coordinates: V = {(lower.row, lower.column + c - 1), upper}.
/// Progress is reported per row instead of per column.
template <class Op>
IntBox runningLineFilterAcross(const LinePlane<Op>& x, const IntBox& box, LinePlane<Op> y, int c, const Op& op,
                               ProgressRange range);

/// runningLineFilter with the result of the window ending at p written to y(p + offset);
/// returns V moved by offset. offset (-(c / 2), 0) centres an odd window (p - r .. p + r for
/// c = 2r + 1); an even one covers p - r + 1 .. p + r. y may share x's storage only when
/// offset[1] is 0. No data moves: y is re-indexed.
template <class Op>
IntBox placedLineFilter(const LinePlane<Op>& x, const IntBox& box, LinePlane<Op> y, int c, IntPoint offset,
                        const Op& op, ProgressRange range);

/// runningLineFilterAcross with placement; offset is in x's coordinates, (0, -(c / 2))
/// centres the window. y may share x's storage only when offset[0] is 0.
template <class Op>
IntBox placedLineFilterAcross(const LinePlane<Op>& x, const IntBox& box, LinePlane<Op> y, int c, IntPoint offset,
                              const Op& op, ProgressRange range);

/// The box with its two coordinates swapped: the same box seen through a transposed view.
inline IntBox transposedBox(const IntBox& b) { return IntBox(b.lower[1], b.lower[0], b.upper[1], b.upper[0]); }

} // namespace sorvane

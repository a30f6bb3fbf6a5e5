#pragma once
// A box of one plane copied into another in bands of rows on a pool of their own, for targets
// in fresh storage: the copy is mostly the first touch of the target's pages, which on one
// thread costs about as much as the pass that made the source.

#include "geometry/Boxes.h"
#include "pool/BandRuns.h"
#include "progress/ProgressRange.h"

#include <blitz/array.h>

#include <cstddef>

namespace sorvane {

/// copyOverBox (image/ArrayBoxes.h) in bands of bandRows rows on the pool: both planes cover
/// box and are indexed alike; an empty box copies nothing and reports nothing. range gets the
/// bands done as runRowBands reports them. Starting thread.
template <class T>
void copyOverBoxInBands(blitz::Array<T, 2>& to, const blitz::Array<T, 2>& from, const IntBox& box, int bandRows,
                        ProgressRange range)
{
    if (isBoxEmpty(box))
        return;
    const std::ptrdiff_t fc = from.stride(1), tc = to.stride(1);
    runRowBands(box, bandRows, [&](int first, int last, int) {
        for (int r = first; r <= last; ++r) {
            const T* in = &from(r, box.lower[1]);
            T* out = &to(r, box.lower[1]);
            for (int c = box.lower[1]; c <= box.upper[1]; ++c, in += fc, out += tc)
                *out = *in;
        }
    }, range);
}

} // namespace sorvane

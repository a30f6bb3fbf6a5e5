#include "classification/FeatureEnvelopes.h"

#include "classification/AnalysisState.h"
#include "image/ArrayBoxes.h"
#include "morphology/PercentileFilter.h"

#include <algorithm>
#include <stdexcept>

namespace sorvane {

blitz::Array<int, 2> buildDiscMask(int n)
{
    if (n < 1)
        throw std::invalid_argument("A disc mask needs a size of at least 1.");
    blitz::Array<int, 2> mask(n, n);
    // Extended precision, and the rim counts as inside, so the disc of size 2 is the whole
    // square and each size gives one fixed set of offsets.
    const long double c = static_cast<long double>(n - 1) / 2.0L;
    const long double radius2 = (c + 0.5L) * (c + 0.5L);
    for (int r = 0; r < n; ++r) {
        for (int k = 0; k < n; ++k) {
            const long double dr = r - c;
            const long double dk = k - c;
            mask(r, k) = dr * dr + dk * dk <= radius2 ? 1 : 0;
        }
    }
    return mask;
}

namespace {

// destination = source >> shift over box, which both planes cover.
void shiftOver(const IntBox& box, const blitz::Array<std::uint8_t, 2>& source,
               blitz::Array<std::uint8_t, 2>& destination, int shift)
{
    if (isBoxEmpty(box))
        return;
    const std::ptrdiff_t sc = source.stride(1);
    const std::ptrdiff_t dc = destination.stride(1);
    for (int r = box.lower[0]; r <= box.upper[0]; ++r) {
        const std::uint8_t* s = &source(r, box.lower[1]);
        std::uint8_t* d = &destination(r, box.lower[1]);
        for (int c = box.lower[1]; c <= box.upper[1]; ++c, s += sc, d += dc)
            *d = static_cast<std::uint8_t>(*s >> shift);
    }
}

} // namespace

void quantiseChannel(const blitz::Array<std::uint8_t, 2>& source, blitz::Array<std::uint8_t, 2>& destination,
                     int shift)
{
    const IntBox box = arrayDomain(source);
    if (!boxEquals(box, arrayDomain(destination)))
        throw std::invalid_argument("Quantised plane and its source differ in their domains.");
    shiftOver(box, source, destination, shift);
}

void PlanePairEnvelopes::prepare(const AnalysisState& state, blitz::Array<std::uint8_t, 2>& lower,
                                 blitz::Array<std::uint8_t, 2>& upper, const blitz::Array<std::uint8_t, 2>& colour,
                                 int textureWindow)
{
    n_ = 0;
    s_ = arrayDomain(colour);
    if (isBoxEmpty(s_))
        return;
    const IntBox covered = intersectBoxes(intersectBoxes(arrayDomain(lower), arrayDomain(upper)), s_);
    if (!boxEquals(covered, s_))
        throw std::invalid_argument("Feature planes do not cover the colour plane.");
    if (textureWindow == 0) {
        // The planes are shared with other jobs' planes, so no view of them is made here.
        shiftOver(s_, colour, lower, 0);
        shiftOver(s_, colour, upper, 0);
        return;
    }
    n_ = textureWindow + 1;
    lower_.reference(lower);
    upper_.reference(upper);
    mask_.reference(buildDiscMask(n_));
    // The bit count comes from a variable limited to 0..8; a shift outside 0..8 would be
    // undefined, so a value set any other way is held to the same range.
    featureBits_ = std::clamp(state.featureBits, 0, 8);
    highest_ = (1 << featureBits_) - 1;
    t_ = state.quantileFraction;

    colour_.reference(colour);
    // First pass: its window hangs below and to the right, so the margin is there.
    const IntBox m(0, 0, n_ - 1, n_ - 1);
    resizeArrayToBox(boxAdd(s_, m), padded_);
    // Second pass: its window is mirrored, so the first pass's margin lies above and left.
    resizeArrayToBox(boxPlusNegated(m, s_), pair_);
}

void PlanePairEnvelopes::quantise(int first, int last)
{
    if (n_ == 0)
        return;
    const IntBox rows(first, s_.lower[1], last, s_.upper[1]);
    blitz::Array<std::uint8_t, 2> target = viewOverBox(padded_, rows);
    quantiseChannel(viewOverBox(colour_, rows), target, 8 - featureBits_);
}

void PlanePairEnvelopes::finishQuantising()
{
    if (n_ == 0)
        return;
    extendBoxEdges(padded_, s_);
    colour_.free();
}

void PlanePairEnvelopes::firstPass(int first, int last)
{
    if (n_ == 0)
        return;
    // The rows whose forward windows start in first .. last.
    const IntBox in(first, s_.lower[1], last + n_ - 1, s_.upper[1] + n_ - 1);
    percentileFilter2(viewOverBox(padded_, in), mask_, {t_, 1.0f - t_}, 0, highest_, ProgressRange(), pair_);
}

void PlanePairEnvelopes::finishFirstPass()
{
    if (n_ == 0)
        return;
    extendBoxEdges(pair_, s_);
    padded_.free();
}

void PlanePairEnvelopes::secondPass(bool upperPlane, int first, int last)
{
    if (n_ == 0)
        return;
    // The rows whose mirrored windows end in first .. last.
    const IntBox in(first - (n_ - 1), s_.lower[1] - (n_ - 1), last, s_.upper[1]);
    const blitz::Array<std::uint8_t, 2> percentiles =
        viewOverBox(pair_, in).extractComponent(std::uint8_t(), upperPlane ? 1 : 0, 2);
    blitz::Array<std::uint8_t, 2>& out = upperPlane ? upper_ : lower_;
    percentileFilter(mask_, out, percentiles, upperPlane ? t_ : 1.0f - t_, 0, highest_, ProgressRange());
}

} // namespace sorvane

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

void classifyPlanePair(const AnalysisState& state, blitz::Array<std::uint8_t, 2>& lower,
                       blitz::Array<std::uint8_t, 2>& upper, const blitz::Array<std::uint8_t, 2>& colour,
                       int textureWindow, ProgressRange progress)
{
    const IntBox s = arrayDomain(colour);
    if (isBoxEmpty(s))
        return;
    const IntBox covered = intersectBoxes(intersectBoxes(arrayDomain(lower), arrayDomain(upper)), s);
    if (!boxEquals(covered, s))
        throw std::invalid_argument("Feature planes do not cover the colour plane.");
    if (textureWindow == 0) {
        // The planes are shared with other jobs' planes, so no view of them is made here.
        shiftOver(s, colour, lower, 0);
        shiftOver(s, colour, upper, 0);
        return;
    }

    const int n = textureWindow + 1;
    const blitz::Array<int, 2> mask = buildDiscMask(n);
    const IntBox m(0, 0, n - 1, n - 1);
    // The bit count comes from a variable limited to 0..8; a shift outside 0..8 would be
    // undefined, so a value set any other way is held to the same range.
    const int bits = std::clamp(state.featureBits, 0, 8);
    const int highest = (1 << bits) - 1;
    const float t = state.quantileFraction;

    // First pass: its window hangs below and to the right, so the margin is there.
    blitz::Array<std::uint8_t, 2> padded;
    resizeArrayToBox(boxAdd(s, m), padded);
    blitz::Array<std::uint8_t, 2> paddedOverS = viewOverBox(padded, s);
    quantiseChannel(colour, paddedOverS, 8 - bits);
    extendBoxEdges(padded, s);

    // Second pass: its window is mirrored, so the first pass's margin lies above and left.
    using Pair = blitz::TinyVector<std::uint8_t, 2>;
    blitz::Array<Pair, 2> pair;
    resizeArrayToBox(boxPlusNegated(m, s), pair);
    percentileFilter2(padded, mask, {t, 1.0f - t}, 0, highest, progress, pair);
    extendBoxEdges(pair, s);

    const blitz::Array<std::uint8_t, 2> lowPercentiles = pair.extractComponent(std::uint8_t(), 0, 2);
    const blitz::Array<std::uint8_t, 2> highPercentiles = pair.extractComponent(std::uint8_t(), 1, 2);
    percentileFilter(mask, lower, lowPercentiles, 1.0f - t, 0, highest, progress);
    percentileFilter(mask, upper, highPercentiles, t, 0, highest, progress);
}

} // namespace sorvane

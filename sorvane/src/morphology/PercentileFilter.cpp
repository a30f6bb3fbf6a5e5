#include "morphology/PercentileFilter.h"

#include "core/EngineErrors.h"

namespace sorvane {

PercentileOffsets percentileOffsets(const blitz::Array<int, 2>& element)
{
    PercentileOffsets o;
    o.elementBox = arrayDomain(element);
    const IntBox& e = o.elementBox;
    auto member = [&](int r, int c) { return c >= e.lower[1] && c <= e.upper[1] && element(r, c) != 0; };
    for (int r = e.lower[0]; r <= e.upper[0]; ++r) {
        for (int c = e.lower[1]; c <= e.upper[1]; ++c) {
            if (!member(r, c))
                continue;
            o.members.push_back(IntPoint(r, c));
            if (!member(r, c + 1))
                o.entering.push_back(IntPoint(r, c));
            if (!member(r, c - 1))
                o.leaving.push_back(IntPoint(r, c - 1));
        }
    }
    return o;
}

PercentileRank percentileRank(float fraction, int n)
{
    // A fraction outside 0..1 would put the rank outside the window and walk the rank
    // pointer off the histogram.
    if (!(fraction >= 0.0f))
        fraction = 0.0f;
    else if (fraction > 1.0f)
        fraction = 1.0f;
    const float r = fraction * static_cast<float>(n - 1) + 1.0f;
    const int lo = std::clamp(static_cast<int>(std::floor(r + 0.001)), 1, n);
    const int hi = std::clamp(static_cast<int>(std::ceil(r - 0.001)), lo, n);
    return {lo, hi, r - static_cast<float>(lo)};
}

namespace {

template <class T> void requireCover(const blitz::Array<T, 2>& output, const IntBox& box)
{
    if (!boxEquals(intersectBoxes(box, arrayDomain(output)), box))
        throw InvalidArrayError("Percentile filter output does not cover its box.");
}

template <class T> void fillBox(blitz::Array<T, 2>& output, const IntBox& box, const T& value)
{
    for (int r = box.lower[0]; r <= box.upper[0]; ++r)
        for (int c = box.lower[1]; c <= box.upper[1]; ++c)
            output(r, c) = value;
}

template <class T>
IntBox percentileFilterOf(const blitz::Array<int, 2>& element, blitz::Array<T, 2>& output,
                          const blitz::Array<T, 2>& input, float fraction, ProgressRange& progress)
{
    const IntBox e = arrayDomain(element);
    if (isBoxEmpty(e))
        return IntBox();   // no index box, so no window and nothing to fill
    const IntBox in = arrayDomain(input);
    // The window at p is input(p - k): p - k stays inside the input for every k of the box.
    const IntBox result(pointAdd(in.lower, e.upper), pointAdd(in.upper, e.lower));
    if (isBoxEmpty(in) || isBoxEmpty(result))
        return result;
    requireCover(output, result);

    const PercentileOffsets offsets = percentileOffsets(element);
    if (offsets.members.empty()) {
        fillBox(output, result, T(0));
        return result;
    }

    // Mirrored through the origin, the window at q holds in'(q + k) and slides forward.
    const PlaneAddress<const T> inReflected = planeAddress(input).reflected();
    const PlaneAddress<T> outReflected = planeAddress(output).reflected();
    slidingPercentiles<T, T, 1>(inReflected, outReflected, reflectBox(result), offsets, {fraction}, progress);
    return result;
}

} // namespace

// The value range is the caller's promise only, as in percentileFilter.
IntBox percentileFilter2(const blitz::Array<std::uint8_t, 2>& input, const blitz::Array<int, 2>& element,
                         const std::array<float, 2>& fractions, int, int, ProgressRange progress,
                         blitz::Array<blitz::TinyVector<std::uint8_t, 2>, 2>& output)
{
    using Pair = blitz::TinyVector<std::uint8_t, 2>;
    const IntBox e = arrayDomain(element);
    const IntBox in = arrayDomain(input);
    if (isBoxEmpty(e) || isBoxEmpty(in))
        return IntBox();
    // The window at p is input(p + k), so p + k stays inside the input for every k of e.
    const IntBox result = boxErodedBy(in, e);
    if (isBoxEmpty(result))
        return result;
    requireCover(output, result);

    const PercentileOffsets offsets = percentileOffsets(element);
    if (offsets.members.empty()) {
        fillBox(output, result, Pair(0, 0));
        return result;
    }
    slidingPercentiles<std::uint8_t, Pair, 2>(planeAddress(input), planeAddress(output), result, offsets, fractions,
                                               progress);
    return result;
}

// The value range is the caller's promise only: the histogram spans the values present.
IntBox percentileFilter(const blitz::Array<int, 2>& element, blitz::Array<std::uint8_t, 2>& output,
                        const blitz::Array<std::uint8_t, 2>& input, float fraction, int, int, ProgressRange progress)
{
    return percentileFilterOf(element, output, input, fraction, progress);
}

IntBox percentileFilter(const blitz::Array<int, 2>& element, blitz::Array<std::uint16_t, 2>& output,
                        const blitz::Array<std::uint16_t, 2>& input, float fraction, int, int, ProgressRange progress)
{
    return percentileFilterOf(element, output, input, fraction, progress);
}

} // namespace sorvane

#pragma once
// Feathering: the cut-out's colour and alpha for every blend pixel not composed by palette
// matting, at output resolution from work-resolution data. Each pixel's background
// fraction mixes an even transition across the blend area (Feather) with a projection of
// its colour on the line between foreground and background estimates (Smart).

#include "geometry/Boxes.h"
#include "image/PixelViews.h"
#include "mask/DistanceTransform.h"
#include "mask/PatchBlendRecord.h"
#include "progress/ProgressRange.h"

#include <blitz/array.h>
#include <blitz/tinyvec2.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace sorvane {

/// The colour models that estimate foreground and background at a pixel.
enum class ColourModel : int { Membrane = 1, Pyramid = 2 };

/// Sums of red, green, blue and a count per cell.
using ColourSum = blitz::TinyVector<float, 4>;

/// A level-0 cell in one word: the red, green and blue sums (at most 4 x 65535 each) in 19
/// bits apiece from bit 0, 19 and 38, the count (at most 4) from bit 57. Adding two packed
/// cells adds their fields. The sums are small integers, so they read back as exactly the
/// floats four float sums would hold, in half the bytes.
using PackedColourSum = std::uint64_t;
ColourSum unpackColourSum(PackedColourSum cell);

/// Level k has cells of 2^(k+1) work cells on each side; level 0 is packed.
struct ColourSumPyramid {
    blitz::Array<PackedColourSum, 2> base;              ///< level 0
    std::vector<blitz::Array<ColourSum, 2>> coarser;    ///< levels 1, 2, ...

    ColourSumPyramid() = default;
    ColourSumPyramid(const ColourSumPyramid&) = default;   // shares the levels
    ColourSumPyramid(ColourSumPyramid&&) = default;
    /// Takes o's levels over: a Blitz++ assignment would copy elements into this one's
    /// (empty) arrays instead.
    ColourSumPyramid& operator=(ColourSumPyramid&& o) noexcept
    {
        base.reference(o.base);
        coarser = std::move(o.coarser);
        return *this;
    }
    ColourSumPyramid& operator=(const ColourSumPyramid&) = delete;

    std::size_t size() const { return 1 + coarser.size(); }
};
using RgbBytes = blitz::TinyVector<std::uint8_t, 3>;

/// 0 at a Keep cell, 1 at a Delete cell, else dK / (dK + dD): where the cell lies between them.
float distanceFraction(const blitz::Array<std::uint8_t, 2>& status, const blitz::Array<DistancePair, 2>& distances,
                       const IntPoint& cell);

/// The border cells of the class (class cells with a 4-neighbour in the box outside it)
/// summed into 2 x 2 cells, then coarser levels up to one cell; only level 0 when no cell
/// was found. status covers the blend-area box; workColour is indexed by work cell.
template <class Px>
ColourSumPyramid buildColourSumPyramid(const blitz::Array<std::uint8_t, 2>& status, std::uint8_t classBit,
                                       const blitz::Array<typename Px::Pixel, 2>& workColour, ProgressRange progress);

/// (R, G, B, count) around point p (work coordinates), fine levels first, consulting coarser
/// ones only while the evidence is thin.
ColourSum sampleColourSumPyramid(const ColourSumPyramid& pyramid, const FloatPoint& p);

/// The membrane estimate of one class over the status view's box: the colour of the nearest
/// class cell, relaxed over the cells still to compose with 1 + trunc(99 x fraction) sweeps
/// (fraction clamped to 0..1). sourceImage gives the colours.
blitz::Array<RgbBytes, 2> membraneColourPlane(const blitz::Array<Rgba8::Pixel, 2>& sourceImage,
                                              const blitz::Array<std::uint8_t, 2>& status, float membraneFraction,
                                              std::uint8_t classBit);

/// All inputs of one feathering call. Views share storage with the caller's arrays.
template <class Px> struct FeatherInputs {
    using Pixel = typename Px::Pixel;
    blitz::Array<Pixel, 2> workColour;          ///< by work cell; read by the pyramid model
    IntBox coarseBox;                           ///< the work cells this call composes
    float opaqueFraction = 1.0f;
    blitz::Array<Rgba8::Pixel, 2> sourceImage;  ///< read by the membrane model
    blitz::Array<Pixel, 2> output;              ///< output coordinates; written
    blitz::Array<Pixel, 2> source;              ///< over the same box as output
    blitz::Array<std::uint8_t, 2> status;       ///< work array; marks 0x40 as rows are passed
    IntBox blendAreaBox;
    FloatPoint scale{1.0f, 1.0f};
    blitz::Array<std::uint8_t, 2> ratioPlane;   ///< blend ratio x 255 per work cell
    blitz::Array<DistancePair, 2> distancePairs;
    ColourModel colourModel = ColourModel::Pyramid;
    PatchBlendRecord record;                    ///< membrane model: its membrane fraction
};

/// Composes every opaque output pixel whose nearest work cell is open for the stage (0x80
/// without 0x40) and marks the coarse rows it has passed with 0x40. Always returns 0.
/// Reports progress after output rows whose index is a multiple of 16; throws SvExCancel
/// when asked to stop and std::bad_alloc. Engine thread; the rows are composed in bands on
/// processorCount() workers, the engine thread one of them and the only one that reports.
template <class Px>
int featherCore(FeatherInputs<Px>& in, ProgressRange progress);

inline int featherCore8(FeatherInputs<Rgba8>& in, ProgressRange progress) { return featherCore<Rgba8>(in, progress); }
inline int featherCore16(FeatherInputs<Rgba16>& in, ProgressRange progress)
{
    return featherCore<Rgba16>(in, progress);
}
inline int featherCore32768(FeatherInputs<Rgba32768>& in, ProgressRange progress)
{
    return featherCore<Rgba32768>(in, progress);
}

} // namespace sorvane

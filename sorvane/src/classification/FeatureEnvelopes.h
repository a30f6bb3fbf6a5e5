#pragma once
// The lower and upper local envelopes of one colour byte: a percentile opening and a
// percentile closing over a disc, on values quantised to the feature bit count. Phase 1 of
// the analysis runs one pair per colour byte.

#include "geometry/Boxes.h"
#include "progress/ProgressRange.h"

#include <blitz/array.h>

#include <cstdint>

namespace sorvane {

struct AnalysisState;

/// The disc of size n >= 1: an n x n array of 0/1 over (0, 0) .. (n - 1, n - 1) whose element
/// (r, k) is 1 when (r - c)^2 + (k - c)^2 <= (c + 0.5)^2 with c = (n - 1) / 2. Throws
/// std::invalid_argument for n < 1.
blitz::Array<int, 2> buildDiscMask(int n);

/// destination = source >> shift, element by element; shift 0 copies. Both views must have
/// the same domain (std::invalid_argument otherwise); any strides.
void quantiseChannel(const blitz::Array<std::uint8_t, 2>& source, blitz::Array<std::uint8_t, 2>& destination,
                     int shift);

/// One job of phase 1, in steps so that the quantising and the two passes can run in row
/// bands side by side (each output row depends only on a window of input rows; any band cut
/// gives the same bytes): prepare, then quantise over bands covering every row, then
/// finishQuantising, then firstPass over bands, then finishFirstPass, then secondPass over
/// bands for lower and for upper.
///
/// With textureWindow 0, prepare writes the raw colour bytes to lower and upper and the other
/// steps do nothing. Otherwise, with n = textureWindow + 1, t = state.quantileFraction and the
/// colour quantised to state.featureBits bits (clamped to 0..8):
///   first pass, window hanging below and to the right of the pixel, the image extended by
///   its edge values: the t- and the (1 - t)-percentile of the disc;
///   second pass, the window mirrored through the pixel, the first pass extended by its edge
///   values: lower = the (1 - t)-percentile of the t-results, upper = the t-percentile of the
///   (1 - t)-results.
/// lower and upper must cover colour's domain and are written only there. Reads only
/// featureBits and quantileFraction of state; each instance allocates its own planes, so
/// jobs for distinct output planes may run at once.
class PlanePairEnvelopes {
public:
    /// Sizes the planes of the passes (or copies colour to lower and upper, texture 0). colour
    /// must stay unchanged until finishQuantising.
    void prepare(const AnalysisState& state, blitz::Array<std::uint8_t, 2>& lower,
                 blitz::Array<std::uint8_t, 2>& upper, const blitz::Array<std::uint8_t, 2>& colour,
                 int textureWindow);
    /// Rows first .. last of the colour's domain quantised into the first pass's input.
    void quantise(int first, int last);
    /// Extends the quantised input by its edge values and lets go of the colour plane.
    void finishQuantising();
    /// The two first-pass percentiles of rows first .. last of the colour's domain.
    void firstPass(int first, int last);
    /// Extends the first pass by its edge values and releases its input.
    void finishFirstPass();
    /// Rows first .. last of lower (upperPlane false) or upper (true).
    void secondPass(bool upperPlane, int first, int last);

    bool filtering() const { return n_ > 0; }
    /// The colour's domain (the rows bands must cover).
    const IntBox& box() const { return s_; }

private:
    int n_ = 0;   // window size; 0: no filtering
    IntBox s_;
    float t_ = 0.0f;
    int highest_ = 0;
    int featureBits_ = 0;
    blitz::Array<int, 2> mask_;
    blitz::Array<std::uint8_t, 2> colour_;   // until finishQuantising
    blitz::Array<std::uint8_t, 2> padded_;
    blitz::Array<blitz::TinyVector<std::uint8_t, 2>, 2> pair_;
    blitz::Array<std::uint8_t, 2> lower_, upper_;
};

} // namespace sorvane

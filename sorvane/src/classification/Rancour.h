#pragma once
// Phase 1 of the analysis: the six-plane feature image, one colour byte per job on the
// classification pool; the two passes of each job's envelopes in row bands.

#include "progress/ProgressRange.h"

#include <blitz/array.h>

#include <array>
#include <cstdint>

namespace sorvane {

struct AnalysisState;

namespace classification {

/// Job j reads colour byte kJobChannel[j] and writes feature planes j and j + 3.
inline constexpr std::array<int, 3> kJobChannel{2, 1, 0};

/// The views of one job, made on the starting thread before the pool runs.
struct RancourJob {
    blitz::Array<std::uint8_t, 2> lower;    ///< feature plane j
    blitz::Array<std::uint8_t, 2> upper;    ///< feature plane j + 3
    blitz::Array<std::uint8_t, 2> colour;   ///< colour byte kJobChannel[j] of the work image
};

} // namespace classification

/// Phase 1. Does nothing when the feature image is current. Otherwise copies sourceImage into
/// workImage (unless that copy is still valid from a failed run), computes the six planes
/// over its box with one worker per processor (the three jobs' steps one after another,
/// each step's bands side by side; fault point "classifyPlanePair" as a job begins), then
/// releases workImage, makes the new image
/// the state's featureImage (every snapshot invalidated) and marks it current.
///
/// Reports every few hundred rows of the copy (the first 1 % of the phase) and as the pool
/// hands out each step's items (under the pool's lock; the filtering passes take nearly all
/// of the phase), so a stop answer ends it within a band. Raises SvExCancel,
/// kWorkerFailureText ("Unhandled exception in worker thread.") or std::bad_alloc from the
/// pool after every worker has been joined; the state then keeps its previous feature
/// image, its featureImageState and the copied workImage. Engine thread.
void runClassificationPhase(AnalysisState& state, ProgressRange progress);

} // namespace sorvane

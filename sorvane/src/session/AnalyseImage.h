#pragma once
// "Analyse Image": brings a session's analysis up to date with its engine variables and
// rebuilds its outline list.

#include "progress/ProgressRange.h"

#include <Sorvane.h>

#include <blitz/array.h>

#include <cstdint>

class SvInSession;

namespace sorvane {

struct ClassificationState;

/// What analyseImage did.
enum class AnalysisOutcome {
    Analysed,          ///< the analysis is up to date and the outlines rebuilt
    SharedAnalysis,    ///< a sub-session that reads its parent's analysis: nothing done
};

/// The whole operation on the engine thread; returns Analysed, or SharedAnalysis at once for
/// a sub-session that shares its parent's analysis. Cancellation (SvExCancel) and std::bad_alloc from the
/// analysis leave the session with segmented 0 and propagate; the caller then runs
/// restoreAfterFailedAnalysis. A failure while collecting the outlines is rethrown as
/// std::runtime_error so that it counts as unexpected, out of memory included.
AnalysisOutcome analyseImage(SvInSession& session, SvProgressCallback callback);

/// Takes the variables back to the last finished analysis, republishes the session record's
/// edgeTolerance, edgeWidth and contrastAndTexture and runs the closing steps (commit,
/// sub-session refresh, dirty rectangle).
void restoreAfterFailedAnalysis(SvInSession& session);

/// The re-analysis gate: full when force is set or "#maxBits", "t%" or "#texture" changed,
/// incremental when one of the incremental group changed, otherwise nothing is reloaded or
/// recomputed. Always ends with a report of the range's end.
void analyseIfNeeded(SvInSession& session, bool force, ProgressRange range);

/// The phase driver over state; mask is the Patch mask in full-image coordinates or an
/// empty array.
void runImageAnalysis(ClassificationState& state, const blitz::Array<std::uint8_t, 2>& mask, ProgressRange range);

/// Labels of segmentLabels whose mask byte at the same index is 0 become -1.
void clipSegmentLabelsToPatch(ClassificationState& state, const blitz::Array<std::uint8_t, 2>& mask);

} // namespace sorvane

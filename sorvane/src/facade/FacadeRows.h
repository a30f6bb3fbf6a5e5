#pragma once
// The exception-to-code table of the facade, one row per function. "Cannot occur" entries
// (a cancellation where nothing can cancel) are treated as unexpected failures.

#include "facade/FacadeFrame.h"
#include "mask/MaskOutcome.h"
#include "selection/AutoFill.h"
#include "session/AnalyseImage.h"

namespace sorvane::rows {

inline constexpr int kNull = -1;   // for functions that create an object: they return null

inline constexpr Outcome kDead{SvResult::Failure, true, false};
inline constexpr Outcome kNullAlive{kNull, false, false};
inline constexpr Outcome kNullDead{kNull, true, false};

inline constexpr ExceptionRow kInit{"SvInit", kNullAlive, kNullAlive, kNullAlive};
inline constexpr ExceptionRow kFinish{"SvFinish", kDead, kDead, kDead};
// The half-made image is destroyed on every path; nothing here can cancel.
inline constexpr ExceptionRow kNewStatusImage{"SvNewStatusImage", kNullAlive, kNullAlive, kNullAlive};

inline constexpr ExceptionRow kBeginSession{"SvBeginSession", kNullAlive, kNullDead, kNullDead};
inline constexpr ExceptionRow kBeginSubSession{"SvBeginSubSession", kNullAlive, kNullDead, kNullDead};
inline constexpr ExceptionRow kEndSession{"SvEndSession", kDead, kDead, kDead};

// Status operations: a cancellation or an out-of-memory failure takes the operation's
// edits back (recovery), and the library stays usable.
inline constexpr Outcome kCancelRollBack{SvResult::Cancelled, false, true};
inline constexpr Outcome kOutOfMemoryRollBack{SvResult::OutOfMemory, false, true};
inline constexpr ExceptionRow kSetStatus{"SvSetStatus", kCancelRollBack, kOutOfMemoryRollBack, kDead};
inline constexpr ExceptionRow kPullStatusFromParent{"SvPullStatusFromParent", kCancelRollBack, kOutOfMemoryRollBack,
                                                    kDead};
inline constexpr ExceptionRow kPushStatusToParent{"SvPushStatusToParent", kCancelRollBack, kOutOfMemoryRollBack,
                                                  kDead};
inline constexpr ExceptionRow kSelect{"SvSelect", kCancelRollBack, kOutOfMemoryRollBack, kDead};
inline constexpr ExceptionRow kAutoComplex{"SvAutoComplex", kCancelRollBack, kOutOfMemoryRollBack, kDead};
inline constexpr ExceptionRow kDespeckleSelection{"SvDespeckleSelection", kCancelRollBack, kOutOfMemoryRollBack,
                                                  kDead};
inline constexpr ExceptionRow kAutoFill{"SvAutoFill", kCancelRollBack, kOutOfMemoryRollBack, kDead};

// Undo and redo can not restore the state after a failure half-way through a group.
inline constexpr Outcome kOutOfMemoryFatal{SvResult::OutOfMemoryFatal, true, false};
inline constexpr ExceptionRow kBeginUndoStep{"SvBeginUndoStep", kDead, kDead, kDead};
inline constexpr ExceptionRow kUndo{"SvUndo", kDead, kOutOfMemoryFatal, kDead};
inline constexpr ExceptionRow kRedo{"SvRedo", kDead, kOutOfMemoryFatal, kDead};
inline constexpr ExceptionRow kNumAvailableUndo{"SvNumAvailableUndo", kDead, kDead, kDead};
inline constexpr ExceptionRow kNumAvailableRedo{"SvNumAvailableRedo", kDead, kDead, kDead};

inline constexpr ExceptionRow kSetEdgeDetectionParameters{"SvSetEdgeDetectionParameters", kDead, kDead, kDead};
// The analysis restores the parameters after a cancellation or an out-of-memory failure.
inline constexpr Outcome kCancelRestore{SvResult::Cancelled, false, true};
inline constexpr Outcome kOutOfMemoryRestore{SvResult::OutOfMemory, false, true};
inline constexpr ExceptionRow kAnalyseImage{"SvAnalyseImage", kCancelRestore, kOutOfMemoryRestore, kDead,
                                            SvResult::OutOfMemoryFatal};
// Image reduction involves no library: nothing is marked dead.
inline constexpr Outcome kFailureAlive{SvResult::Failure, false, false};
inline constexpr ExceptionRow kScaleImage{"SvScaleImage", kFailureAlive, kFailureAlive, kFailureAlive};

// Mask generation takes its own status edits back before a failure reaches the frame.
inline constexpr Outcome kCancelled{SvResult::Cancelled, false, false};
inline constexpr Outcome kOutOfMemoryAlive{SvResult::OutOfMemory, false, false};
inline constexpr ExceptionRow kGenerateMask{"SvGenerateMask", kCancelled, kOutOfMemoryAlive, kDead};

// The kernels' own outcomes as the facade's codes.
inline constexpr int resultCode(FillOutcome o)
{
    return o == FillOutcome::Filled ? SvResult::Ok : SvResult::NotDone;
}
inline constexpr int resultCode(AnalysisOutcome o)
{
    return o == AnalysisOutcome::Analysed ? SvResult::Ok : SvResult::NoSegmentation;
}
inline constexpr int resultCode(MaskOutcome o)
{
    switch (o) {
    case MaskOutcome::Written: return SvResult::Ok;
    case MaskOutcome::NotAnalysed: return SvResult::NoSegmentation;
    case MaskOutcome::NotWritten: break;
    }
    return SvResult::NotDone;
}

} // namespace sorvane::rows

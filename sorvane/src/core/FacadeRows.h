#pragma once
// The exception-to-code table of the facade, one row per function. "Cannot occur" entries
// (a cancellation where nothing can cancel) are treated as unexpected failures.

#include "core/FacadeFrame.h"

namespace sorvane::rows {

inline constexpr int kNull = -1;   // for functions that create an object: they return null

inline constexpr Outcome kDead{SvResult::Failure, true, false};
inline constexpr Outcome kNullAlive{kNull, false, false};
inline constexpr Outcome kNullDead{kNull, true, false};

inline constexpr ExceptionRow kInit{"SvInit", kNullAlive, kNullAlive, kNullAlive};
inline constexpr ExceptionRow kFinish{"SvFinish", kDead, kDead, kDead};
// The half-made image is destroyed on every path; nothing here can cancel.
inline constexpr ExceptionRow kNewStatusImage{"SvNewStatusImage", kNullAlive, kNullAlive, kNullAlive};

inline constexpr ExceptionRow kSetEdgeDetectionParameters{"SvSetEdgeDetectionParameters", kDead, kDead, kDead};
// Image reduction involves no library: nothing is marked dead.
inline constexpr Outcome kFailureAlive{SvResult::Failure, false, false};
inline constexpr ExceptionRow kScaleImage{"SvScaleImage", kFailureAlive, kFailureAlive, kFailureAlive};

} // namespace sorvane::rows

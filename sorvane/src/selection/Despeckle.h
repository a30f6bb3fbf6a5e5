#pragma once
// Despeckle: fills the small unassigned holes that the last status edit left inside the
// area it painted. The painted mask is dilated with an (n + 1)-square, the part of the
// dilation that reaches open ground is flooded away again, and what stays covered takes
// the edit's class.

#include "progress/ProgressRange.h"

#include <blitz/array.h>

#include <cstdint>

namespace sorvane {

struct ClassificationState;

/// Cleans the changed box B of the state's last edit (statusEdit and the result bytes it
/// left in statusResult) with strength n. An empty B reports the range's end once and
/// does nothing else; n <= 0 does nothing and reports nothing; otherwise despeckleStatus.
/// status is the array the edit was applied to, indexed in image coordinates.
/// Throws SvExCancel from a report and std::bad_alloc. Engine thread only.
void applyDespeckle(ClassificationState& state, int n, blitz::Array<std::uint8_t, 2>& status, ProgressRange range);

/// The clean-up itself (n >= 1): every pixel of B covered by the dilated painted mask and
/// not reached by the flood from the uncovered pixels and B's border gets its result byte
/// rewritten with the edit's class where the edit's allow mask lets that class (or
/// Unassigned) be replaced, so unassigned holes fill while other classes and flagged
/// pixels stay. The bytes are applied through recordStatusUndo with the state's undo
/// stack (one more step in the current group); B is not extended. Reports along the
/// range from its start to its end. Throws SvExCancel and std::bad_alloc; until the final
/// report only the result buffer has been touched.
void despeckleStatus(int n, ClassificationState& state, blitz::Array<std::uint8_t, 2>& status, ProgressRange range);

} // namespace sorvane

#pragma once
// What a mask generation run did with its output; the facade turns it into its result code.

namespace sorvane {

enum class MaskOutcome {
    Written,       ///< the output box holds the cut-out (or an early result)
    NotWritten,    ///< nothing to publish: an empty work box or a failed palette matting
    NotAnalysed,   ///< the driver's answer for a session without an analysis to read
};

} // namespace sorvane

#pragma once
#include <string>

namespace dravik::utility {

/// What a kernel reports its progress to. Kernels see only this interface, so they also
/// run with no progress object at all (through a ProgressRange without a target).
class NxUI {
public:
    virtual ~NxUI() = default;
    /// The fraction (0..1) of the work that is done; the message is a diagnostic text.
    /// May throw SvExCancel when the client asked to stop.
    virtual void progress(float fraction, const std::string& message) = 0;
};

} // namespace dravik::utility

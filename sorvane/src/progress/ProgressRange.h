#pragma once
#include "progress/NxUI.h"

#include <string>

namespace sorvane {

/// Maps a step's own 0..1 progress into its share [start, end] of the operation. A value
/// type, passed by value into kernels; one with no target reports nothing and never
/// cancels. Sub-ranges are weighted sums of the parent's bounds in single precision.
class ProgressRange {
public:
    /// The whole scale of target; reports the start (0) to it at once. May throw SvExCancel.
    explicit ProgressRange(dravik::utility::NxUI* target = nullptr) : target_(target)
    {
        if (target_ != nullptr)
            target_->progress(start_, std::string());
    }

    /// current := f and reports the mapped fraction. May throw SvExCancel.
    void progress(float f, const std::string& message = std::string())
    {
        current_ = f;
        if (target_ != nullptr)
            target_->progress((1.0f - f) * start_ + f * end_, message);
    }

    /// The child range from the present position to x of this range; this range then
    /// stands at x. A phase takes split(x) when it begins and hands the child to its work.
    ProgressRange split(float x)
    {
        ProgressRange child(target_, (1.0f - current_) * start_ + current_ * end_, (1.0f - x) * start_ + x * end_);
        current_ = x;
        return child;
    }

    dravik::utility::NxUI* target() const { return target_; }
    float start() const { return start_; }
    float end() const { return end_; }
    float current() const { return current_; }

private:
    ProgressRange(dravik::utility::NxUI* target, float start, float end) : target_(target), start_(start), end_(end) {}

    dravik::utility::NxUI* target_ = nullptr;
    float start_ = 0.0f;
    float end_ = 1.0f;
    float current_ = 0.0f;
};

/// The diagnostic text of a kernel checkpoint: "<header>: <line>:\n(before [<name>]): ".
/// Built by the kernel, never read by the progress object.
std::string checkpointMessage(const char* header, int line, const char* name);

} // namespace sorvane

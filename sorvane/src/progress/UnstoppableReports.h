#pragma once
#include "progress/NxUI.h"
#include "progress/ProgressRange.h"
#include "progress/SvExCancel.h"

#include <string>

namespace sorvane {

/// Reports into a share of an operation and drops the stop answers they get: for a step that
/// must not stop halfway (a partition being published) or comes after the point where the
/// operation can stop (the outlines of an analysis that is already whole), and should still
/// move the bar. Used where the share's target is used (the engine thread, or a pool's
/// workers one at a time under its lock while the engine thread waits).
class UnstoppableReports final : public dravik::utility::NxUI {
public:
    explicit UnstoppableReports(ProgressRange share) : share_(share) {}

    void progress(float fraction, const std::string& message) override
    {
        try {
            share_.progress(fraction, message);
        } catch (const SvExCancel&) {
            // Too late to stop: the step runs to its end, as it did when it reported nothing.
        }
    }

private:
    ProgressRange share_;
};

} // namespace sorvane

#pragma once
#include "progress/NxUI.h"

#include <Sorvane.h>

#include <cstdint>
#include <string>

/// The progress object of one facade operation: forwards fractions to the client callback
/// as a percentage at most ten times a second (and every report of exactly 1.0), and turns
/// a stop answer into SvExCancel. It needs no lock: worker pools report while holding their
/// queue mutex, so it is never entered twice at once.
class SvInProgress : public dravik::utility::NxUI {
public:
    SvInProgress(SvProgressCallback callback, bool cancellable, const char* title);
    /// Sends 1.0 ("auto-destruct") when the operation ended early without a cancellation
    /// and the object is active. Never throws.
    ~SvInProgress() override;

    SvInProgress(const SvInProgress&) = delete;
    SvInProgress& operator=(const SvInProgress&) = delete;

    /// Throws SvExCancel on a stop answer while cancellable; passes any exception of the
    /// callback through unchanged.
    void progress(float fraction, const std::string& message) override;

    /// Used once, at the end of a session's construction: fraction 0, not cancellable, not
    /// cancelled, last callback time now, title empty.
    void reset();

    /// A session clears this before destroying its own progress object, which then sends nothing.
    void setActive(bool active) { active_ = active; }

    float fraction() const { return fraction_; }
    bool cancellable() const { return cancellable_; }
    bool cancelled() const { return cancelled_; }
    const char* title() const { return title_; }

private:
    SvProgressCallback callback_;
    int userWord_ = 0;
    float fraction_ = 0.0f;
    bool cancellable_;
    bool cancelled_ = false;
    std::int64_t lastCallback_;
    const char* title_;
    bool active_ = true;
};

namespace sorvane {

/// The facade operations, for their progress settings.
enum class Operation {
    Select, AutoComplex, AnalyseImage, DespeckleSelection, AutoFill, SetStatus,
    PullStatusFromParent, PushStatusToParent, GenerateMask, BeginSession, BeginSubSession,
    EndSession, Undo, Redo, ScaleImage,
};

/// Where an operation's reports go.
enum class ProgressTarget { ClientCallback, ApplicationCallback, None };

struct OperationProgress {
    ProgressTarget target;
    bool cancellable;
    const char* title;
};

/// The callback, cancellability and title of an operation.
const OperationProgress& operationProgress(Operation op);

/// The progress object settings of an operation, with the callback resolved: the client's
/// for the operations that take one, the application's progress function for the others.
struct ProgressSettings {
    SvProgressCallback callback;
    bool cancellable;
    const char* title;
};
ProgressSettings progressSettingsFor(Operation op, SvProgressCallback clientCallback = nullptr);

/// The application's progress function installed through SvSetApplicationProgressCallback.
SvProgressCallback applicationProgressCallback();

} // namespace sorvane

/*
 * Turns reported fractions into throttled percent callbacks, and a callback's answer of 2 into an
 * SvExCancel that unwinds the work. The rest chooses, per operation, the callback, the cancel
 * permission and the title from a fixed table, reading the process-wide callback where a row asks
 * for it.
 */
#include "progress/SvInProgress.h"

#include "progress/Clock.h"
#include "progress/ProgressRange.h"
#include "progress/SvExCancel.h"

#include <array>
#include <atomic>
#include <cmath>

SvInProgress::SvInProgress(SvProgressCallback callback, bool cancellable, const char* title)
    : callback_(callback), cancellable_(cancellable), lastCallback_(sorvane::ProgressClock::now()), title_(title)
{
}

SvInProgress::~SvInProgress()
{
    cancellable_ = false;   // the completion report below must not throw
    if (active_ && !cancelled_ && fraction_ < 1.0f) {   // NaN is not below 1
        try {
            progress(1.0f, "auto-destruct");
        } catch (...) {
            // A destructor may be running during unwinding; a failing callback is dropped here.
        }
    }
}

void SvInProgress::progress(float fraction, const std::string&)
{
    // Stored before the early return and the throttle, so the destructor judges completion by the
    // latest report even if no callback saw it.
    fraction_ = fraction;
    if (callback_ == nullptr || std::isnan(fraction))
        return;

    const std::int64_t now = sorvane::ProgressClock::now();
    const double elapsed = static_cast<double>(now - lastCallback_)
                           / static_cast<double>(sorvane::ProgressClock::ticksPerSecond());
    int answer = 0;
    // With 1,000,000,000 ticks per second, a gap of 50,000,000 ticks is 0.05 s and is held back;
    // exactly 1 passes regardless of the gap.
    if (elapsed > static_cast<double>(0.1f) || fraction == 1.0f) {
        // Clamped before the conversion: a fraction outside 0..1 must not become an
        // out-of-range integer.
        const float clamped = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
        // The cast truncates: 0.999 is sent as 99.
        const auto percent = static_cast<std::uint8_t>(static_cast<int>(clamped * 100.0f));
        answer = callback_(percent, userWord_);
        lastCallback_ = now;
    }
    // A throttled report leaves answer at 0, so a cancel is noticed only when the callback was
    // really called. Both flags change before the throw, so reports made while unwinding cannot
    // throw it again and the destructor sends no completion.
    if (answer == 2 && cancellable_ && !cancelled_) {
        cancellable_ = false;
        cancelled_ = true;
        throw SvExCancel();
    }
}

void SvInProgress::reset()
{
    fraction_ = 0.0f;
    // After a reset an answer of 2 is ignored for as long as this stays false.
    cancellable_ = false;
    cancelled_ = false;
    lastCallback_ = sorvane::ProgressClock::now();
    title_ = "";
}

namespace sorvane {
namespace {

std::atomic<SvProgressCallback> gApplicationCallback{nullptr};

using T = ProgressTarget;
// Indexed by Operation.
constexpr std::array<OperationProgress, 15> kOperations{{
    {T::ClientCallback, true, "Select"},
    {T::ClientCallback, true, "Auto complex"},
    {T::ClientCallback, true, "Analyse Image"},
    {T::ApplicationCallback, true, "Despeckle selection"},
    {T::ApplicationCallback, true, "Auto fill"},
    {T::ApplicationCallback, true, "SetStatus"},
    {T::None, true, "SetStatus"},
    {T::None, true, "SetStatus"},
    {T::ApplicationCallback, true, "Generate mask"},
    {T::ApplicationCallback, true, "Begin Session"},
    {T::ApplicationCallback, true, "Begin sub-session"},
    {T::ApplicationCallback, false, "End Session"},
    {T::ApplicationCallback, false, "Undo"},
    {T::ApplicationCallback, false, "Redo"},
    {T::None, false, "Scale Image"},
}};

} // namespace

// The index is not range-checked, so op must number one of the 15 rows.
const OperationProgress& operationProgress(Operation op) { return kOperations[static_cast<std::size_t>(op)]; }

ProgressSettings progressSettingsFor(Operation op, SvProgressCallback clientCallback)
{
    const OperationProgress& row = operationProgress(op);
    SvProgressCallback callback = nullptr;
    switch (row.target) {
    case T::ClientCallback: callback = clientCallback; break;
    // Copied at this moment: a callback registered later reaches only settings requested
    // afterwards.
    case T::ApplicationCallback: callback = applicationProgressCallback(); break;
    // The callback stays null, so an SvInProgress given it just records fractions and cannot
    // cancel, even where the row says cancellable.
    case T::None: break;
    }
    return {callback, row.cancellable, row.title};
}

SvProgressCallback applicationProgressCallback() { return gApplicationCallback.load(); }

std::string checkpointMessage(const char* header, int line, const char* name)
{
    std::string s(header);
    s += ": ";
    s += std::to_string(line);
    s += ":\n(before [";
    s += name;
    s += "]): ";
    return s;
}

} // namespace sorvane

extern "C" void SvSetApplicationProgressCallback(SvProgressCallback callback)
{
    sorvane::gApplicationCallback.store(callback);
}

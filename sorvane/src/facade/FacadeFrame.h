#pragma once
// The frame every facade function goes through: the new-handler rule, the handle checks
// and the conversion of exceptions into result codes.

#include "core/FaultInjection.h"
#include "progress/SvExCancel.h"
#include "session/SvLibrary.h"

#include <Sorvane.h>

#include <new>

class SvInImage;
class SvInSession;

namespace sorvane {

/// Removes the process-wide new-handler for the lifetime of a facade call, so that a
/// failed allocation raises std::bad_alloc instead of calling a handler the host
/// installed, and puts the saved handler back on every way out.
class NewHandlerGuard {
public:
    NewHandlerGuard() : saved_(std::set_new_handler(nullptr)) {}
    ~NewHandlerGuard() { std::set_new_handler(saved_); }
    NewHandlerGuard(const NewHandlerGuard&) = delete;
    NewHandlerGuard& operator=(const NewHandlerGuard&) = delete;

private:
    std::new_handler saved_;
};

/// 7 when library is not a live library, 5 when it is dead, else 0.
int validateLibrary(const SvLibrary* library);
/// 7 when library is not a live library (its dead flag is not looked at), else 0.
int validateLibrarySignature(const SvLibrary* library);

struct ValidatedSession {
    SvInSession* session;   ///< only with code 0
    int code;
};
/// 6 for a handle that is not a live session; then 7 when its library fails the signature
/// test; then 5 when that library is dead; else 0.
ValidatedSession validateSession(const SvSession* handle);

/// The image behind a handle, or null when it fails the check (code 9). The image's
/// library is not looked at.
SvInImage* checkImage(const SvImage* handle);

/// Step 2 of the frame for a function that takes an image and a session: 9 for a bad
/// image before any session problem, then the code of validateSession, then 9 for an
/// image of another library than the session's.
int checkImageThenSession(const SvImage* image, const SvSession* session, SvInImage*& imageOut,
                          SvInSession*& sessionOut);

/// Marks the session's library dead when both pass the signature test.
void markLibraryDead(SvInSession* session);

/// What one class of exception turns into for one facade function.
struct Outcome {
    int code;
    bool killsLibrary;
    bool recovers;   ///< run the function's recovery (roll back, publish, restore) first
};

/// One row of the exception table: the outcome per exception class. A recovery that
/// itself throws std::bad_alloc gives recoveryOutOfMemory, anything else 4; both kill.
struct ExceptionRow {
    const char* function;   ///< the fault point armed by tests for this function's work
    Outcome cancel;
    Outcome outOfMemory;
    Outcome other;
    int recoveryOutOfMemory = SvResult::Failure;
};

struct NoRecovery {
    void operator()() const {}
};

/// Runs work (returning a result code) and converts every exception by row. markDead marks
/// the library dead; recover takes the operation's changes back. Neither may be called
/// with an exception in flight from this frame's caller: both run inside the handlers.
template <class Work, class MarkDead, class Recover = NoRecovery>
int guardedCall(const ExceptionRow& row, MarkDead&& markDead, Work&& work, Recover&& recover = Recover())
{
    auto settle = [&](const Outcome& o) {
        if (o.recovers)
            recover();
        if (o.killsLibrary)
            markDead();
        return o.code;
    };
    try {
        try {
            faultPoint(row.function);
            return work();
        } catch (const SvExCancel&) {
            return settle(row.cancel);
        } catch (const std::bad_alloc&) {
            return settle(row.outOfMemory);
        } catch (...) {
            return settle(row.other);
        }
    } catch (const std::bad_alloc&) {
        markDead();
        return row.recoveryOutOfMemory;
    } catch (...) {
        markDead();
        return SvResult::Failure;
    }
}

} // namespace sorvane

/*
 * Opens, nests and ends sessions, sets their edge parameters and analyses their image, all through
 * a C interface. Each entry point sets up a NewHandlerGuard, checks its arguments, and only then
 * runs its work inside guardedCall, with an exception row and a callable that marks the library
 * dead. A refused argument comes back as null from the two begin functions and as a result code
 * from the others.
 */
#include "facade/FacadeRows.h"
#include "progress/SvInProgress.h"
#include "session/AnalyseImage.h"
#include "session/SvInSession.h"
#include "variables/EdgeDetectionBridge.h"

#include <cstdint>

namespace sorvane {
namespace {

// Whole rows of whole 4-byte pixels, computed in 64 bits so that no size wraps.
bool sessionImageUsable(std::int32_t width, std::int32_t height, std::int32_t rowBytes, std::int32_t pixelType,
                        const void* data)
{
    // With width 3, a rowBytes of 12 or 16 passes, while 14 fails because the next row would start
    // inside a pixel. A negative rowBytes fails the size comparison.
    return data != nullptr && width > 0 && height > 0 && pixelType == SvPixelType::Rgba8
           && std::int64_t(rowBytes) >= 4 * std::int64_t(width) && rowBytes % 4 == 0;
}

// A Patch lies inside its parent's image; a mask's rows hold its width.
bool patchUsable(const SvStatusRecord& patch, const SvInSession& parent)
{
    // The sums are widened before adding, so a huge offset cannot wrap into range. In a parent 100
    // wide, x 90 with width 10 just fits (100 <= 100) and x 91 does not.
    return statusRecordUsable(patch) && patch.width > 0 && patch.height > 0 && patch.x >= 0 && patch.y >= 0
           && std::int64_t(patch.x) + patch.width <= parent.width
           && std::int64_t(patch.y) + patch.height <= parent.height;
}

} // namespace
} // namespace sorvane

extern "C" SvSession* SvBeginSession(SvLibrary* library, int32_t width, int32_t height, int32_t rowBytes,
                                     int32_t pixelType, const void* data)
{
    using namespace sorvane;
    NewHandlerGuard newHandler;
    if (validateLibrary(library) != SvResult::Ok)
        return nullptr;
    if (!sessionImageUsable(width, height, rowBytes, pixelType, data))
        return nullptr;
    // Stays null when the constructor throws, because the assignment happens only after
    // construction. That is why the code guardedCall returns can be ignored here: null already
    // tells the caller.
    SvInSession* made = nullptr;
    guardedCall(rows::kBeginSession, [&] { library->dead = true; }, [&] {
        made = new SvInSession(library, SvImageDescriptor{width, height, rowBytes, pixelType, const_cast<void*>(data)});
        return SvResult::Ok;
    });
    return made;
}

extern "C" SvSession* SvBeginSubSession(SvSession* session, const SvStatusRecord* patch, int separate)
{
    using namespace sorvane;
    NewHandlerGuard newHandler;
    // This function returns a pointer, so the validation code has nowhere to go; the null test
    // below stands in for it.
    SvInSession* parent = validateSession(session).session;
    // A sub-session's arrays are cut from a session's whole image: one level only.
    if (parent == nullptr || patch == nullptr || parent->parent() != nullptr || !patchUsable(*patch, *parent))
        return nullptr;
    SvInSession* made = nullptr;
    // The new session may not exist when this fails, so the library is reached through the parent.
    guardedCall(rows::kBeginSubSession, [&] { markLibraryDead(parent); }, [&] {
        made = new SvInSession(*parent, *patch, separate != 0);
        return SvResult::Ok;
    });
    return made;
}

extern "C" int SvEndSession(SvSession* handle)
{
    using namespace sorvane;
    NewHandlerGuard newHandler;
    const ValidatedSession v = validateSession(handle);
    if (v.code != SvResult::Ok)
        return v.code;
    // The session is gone once the work has run: the library is marked through its own
    // pointer, which stays valid.
    SvLibrary* library = v.session->library();
    auto markDead = [library] {
        if (validateLibrarySignature(library) == SvResult::Ok)
            library->dead = true;
    };
    return guardedCall(rows::kEndSession, markDead, [&] {
        const ProgressSettings s = progressSettingsFor(Operation::EndSession);
        // Declared before the delete, so the progress object spans the session's whole destruction
        // and goes away after it.
        SvInProgress progress(s.callback, s.cancellable, s.title);
        delete v.session;
        return SvResult::Ok;
    });
}

extern "C" int SvSetEdgeDetectionParameters(SvSession* handle, float tolerance, int edgeWidth,
                                            int contrastAndTexture)
{
    using namespace sorvane;
    NewHandlerGuard newHandler;
    const ValidatedSession v = validateSession(handle);
    if (v.code != SvResult::Ok)
        return v.code;
    return guardedCall(rows::kSetEdgeDetectionParameters, [&] { markLibraryDead(v.session); }, [&] {
        setEdgeDetectionParameters(v.session->variables(), *v.session, tolerance, edgeWidth, contrastAndTexture);
        return SvResult::Ok;
    });
}

extern "C" int SvAnalyseImage(SvSession* handle, SvProgressCallback callback)
{
    using namespace sorvane;
    NewHandlerGuard newHandler;
    const ValidatedSession v = validateSession(handle);
    if (v.code != SvResult::Ok)
        return v.code;
    SvInSession& session = *v.session;
    // Unlike ending a session, the progress callback comes from the caller. The last callable is
    // the roll-back, which puts the session back when the analysis does not complete.
    return guardedCall(
        rows::kAnalyseImage, [&] { markLibraryDead(&session); }, [&] { return rows::resultCode(analyseImage(session, callback)); },
        [&] { restoreAfterFailedAnalysis(session); });
}

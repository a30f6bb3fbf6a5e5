/*
 * Turns the raw handles a client passes into checked internal objects or a result code. Each check
 * asks the registry of live objects first and reads the object's own words only after that; the
 * session check goes on to the session's library, and the combined check also requires image and
 * session to share one library. When a call fails badly, markLibraryDead sets the flag that later
 * library and session checks report as LibraryDead.
 */
#include "facade/FacadeFrame.h"

#include "core/LiveHandles.h"
#include "session/SvInImage.h"
#include "session/SvInSession.h"

namespace sorvane {

int validateLibrarySignature(const SvLibrary* library)
{
    // The registry is consulted before the signature word is read.
    if (!LiveHandles::isLive(library, HandleKind::Library) || !library->signatureAlive())
        return SvResult::BadLibrary;
    return SvResult::Ok;
}

int validateLibrary(const SvLibrary* library)
{
    if (const int code = validateLibrarySignature(library); code != SvResult::Ok)
        return code;
    return library->dead ? SvResult::LibraryDead : SvResult::Ok;
}

ValidatedSession validateSession(const SvSession* handle)
{
    if (!LiveHandles::isLive(handle, HandleKind::Session))
        return {nullptr, SvResult::BadSession};
    // The static_cast verifies nothing itself; it relies on the registry having this address under
    // the Session kind.
    auto* session = static_cast<SvInSession*>(const_cast<SvSession*>(handle));
    if (!session->signatureAlive())
        return {nullptr, SvResult::BadSession};
    if (validateLibrarySignature(session->library()) != SvResult::Ok)
        return {nullptr, SvResult::BadLibrary};
    if (session->library()->dead)
        return {nullptr, SvResult::LibraryDead};
    return {session, SvResult::Ok};
}

SvInImage* checkImage(const SvImage* handle)
{
    if (!LiveHandles::isLive(handle, HandleKind::Image))
        return nullptr;
    auto* image = static_cast<SvInImage*>(const_cast<SvImage*>(handle));
    return image->signatureAlive() ? image : nullptr;
}

int checkImageThenSession(const SvImage* image, const SvSession* session, SvInImage*& imageOut,
                          SvInSession*& sessionOut)
{
    imageOut = checkImage(image);
    if (imageOut == nullptr)
        return SvResult::BadImage;
    const ValidatedSession v = validateSession(session);
    // After a session problem sessionOut is null while imageOut stays set, so callers must go by
    // the code and not by the pointers.
    sessionOut = v.session;
    if (v.code != SvResult::Ok)
        return v.code;
    // An image of another library could be freed by that library's SvFinish while this
    // session's undo steps still point into it.
    if (imageOut->library() != sessionOut->library()) {
        imageOut = nullptr;
        sessionOut = nullptr;
        return SvResult::BadImage;
    }
    return SvResult::Ok;
}

void markLibraryDead(SvInSession* session)
{
    // The registry compares plain addresses, so the pointer is first converted back to the
    // SvSession the client holds; the address of the derived object need not be the same.
    if (session == nullptr || !LiveHandles::isLive(static_cast<SvSession*>(session), HandleKind::Session)
        || !session->signatureAlive())
        return;
    SvLibrary* library = session->library();
    if (validateLibrarySignature(library) == SvResult::Ok)
        library->dead = true;
}

} // namespace sorvane

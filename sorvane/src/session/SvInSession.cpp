#include "session/SvInSession.h"

#include "core/LiveHandles.h"
#include "core/SvLibrary.h"

SvInSession::SvInSession(SvLibrary* library, SvInSession* parent)
    : SvSession{}, library_(parent != nullptr ? parent->library() : library), parent_(parent)
{
    // Registration is the last step, so a constructor that fails leaves nothing behind.
    library_->sessions.insert(this);
    try {
        sorvane::LiveHandles::add(static_cast<SvSession*>(this), sorvane::HandleKind::Session);
    } catch (...) {
        library_->sessions.erase(this);
        throw;
    }
}

SvInSession::~SvInSession()
{
    sorvane::LiveHandles::remove(static_cast<SvSession*>(this));
    if (library_ != nullptr)
        library_->sessions.erase(this);
}

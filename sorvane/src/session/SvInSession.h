#pragma once
#include "core/SvSigned.h"

#include <Sorvane.h>

struct SvLibrary;

/// A session or sub-session: the engine side of an SvSession handle. It registers with its
/// library and the live-handle registry as the last step of construction and leaves both
/// in its destructor.
class SvInSession : public SvSession, public SvSigned {
public:
    /// A sub-session inherits its parent's library.
    SvInSession(SvLibrary* library, SvInSession* parent);
    virtual ~SvInSession();
    SvInSession(const SvInSession&) = delete;
    SvInSession& operator=(const SvInSession&) = delete;

    SvLibrary* library() const { return library_; }
    SvInSession* parent() const { return parent_; }

private:
    SvLibrary* library_;
    SvInSession* parent_;
};

#pragma once
#include "core/SvSigned.h"

#include <Sorvane.h>

#include <set>

class SvInSession;
class SvInImage;

/// One engine library: owns every session, sub-session and registered image until they end
/// or SvFinish destroys them. Dead is final: the first unexpected failure of any facade
/// call that involves the library sets it, and nothing clears it.
struct SvLibrary : SvSigned {
    SvLibrary();
    ~SvLibrary();
    SvLibrary(const SvLibrary&) = delete;
    SvLibrary& operator=(const SvLibrary&) = delete;

    /// Destroys every session (sub-sessions before the session they were begun from),
    /// then every image still registered.
    void destroyContents();

    std::set<SvInSession*> sessions;
    std::set<SvInImage*> images;
    bool dead = false;
};

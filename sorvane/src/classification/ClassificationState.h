#pragma once
// The state of a session or sub-session: its analysis results and its status edits, two
// parts that the phases and the status operations are handed apart, with the links to
// the session the state was begun from.

#include "classification/AnalysisState.h"
#include "image/PixelViews.h"
#include "status/EditState.h"

#include <blitz/array.h>

#include <cstdint>

namespace sorvane {

struct ClassificationState : AnalysisState, EditState {
    /// parent: the state of the session a sub-session was begun from, or null.
    /// sourceImage: the session's view of the client's pixels (AnalysisState).
    ClassificationState(ClassificationState* parent, std::uint8_t ownAnalysis,
                        const blitz::Array<Rgba8::Pixel, 2>& sourceImage);

    // ---- session links
    ClassificationState* parentState;
    std::uint8_t ownAnalysis;   ///< 1 when the session runs its own analysis

    /// Whose analysis this state reads: the parent's for a sub-session that shares its
    /// parent's analysis, else its own. The one place that answers it; the session's
    /// analysisSession() follows it.
    ClassificationState& analysisOwner()
    {
        return parentState != nullptr && ownAnalysis == 0 ? *parentState : *this;
    }
    const ClassificationState& analysisOwner() const
    {
        return parentState != nullptr && ownAnalysis == 0 ? *parentState : *this;
    }

    // ---- mask generation: the alpha from which feathering counts a pixel as opaque
    float opaqueFraction = 1.0f;
};

} // namespace sorvane

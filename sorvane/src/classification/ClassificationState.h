#pragma once
// The analysis state of a session or sub-session: what Analyse Image computes and what
// the selection and mask stages read back. This holds the members of the status edits so
// far; the analysis members join it as their phases arrive.

#include "core/Boxes.h"
#include "image/PixelViews.h"
#include "status/StatusEdit.h"
#include "status/StatusResultBuffer.h"
#include "undo/PendingDirtyBox.h"
#include "undo/UndoStack.h"

#include <blitz/array.h>

#include <cstdint>

namespace sorvane {

struct ClassificationState {
    /// parent: the state of the session a sub-session was begun from, or null.
    /// sourceImage: the session's view of the client's pixels; its domain is the analysis
    /// domain (full-image coordinates for a sub-session).
    ClassificationState(ClassificationState* parent, std::uint8_t ownAnalysis,
                        const blitz::Array<Rgba8::Pixel, 2>& sourceImage);
    ClassificationState(const ClassificationState&) = delete;
    ClassificationState& operator=(const ClassificationState&) = delete;

    /// The analysis domain: the box of sourceImage.
    IntBox analysisDomain() const { return arrayDomain(sourceImage); }

    // ---- session links
    ClassificationState* parentState;
    std::uint8_t ownAnalysis;   ///< 1 when the session runs its own analysis

    // ---- classification phase
    blitz::Array<Rgba8::Pixel, 2> sourceImage;

    // ---- selection stages
    StatusEdit statusEdit;
    StatusResultBuffer statusResult;   ///< over the analysis domain, framed by one pixel of 1
    UndoStack undoStack{UndoStack::kSessionGroups};
    PendingDirtyBox pendingDirtyBox;
};

} // namespace sorvane

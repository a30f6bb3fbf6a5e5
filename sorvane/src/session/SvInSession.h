#pragma once
#include "classification/ClassificationState.h"
#include "core/SvSigned.h"
#include "image/PixelViews.h"
#include "progress/ProgressRange.h"
#include "progress/SvInProgress.h"
#include "session/StatusDomain.h"
#include "variables/Variables.h"

#include <Sorvane.h>

#include <blitz/array.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct SvLibrary;

/// A session or sub-session: the engine side of an SvSession handle. It registers with its
/// library and the live-handle registry as the last step of construction and leaves both
/// in its destructor, so a constructor that fails or is cancelled leaves nothing behind.
class SvInSession : public SvSession, public SvSigned {
public:
    /// A session over the client's 8-bit pixels (checked by the caller: pixel type 1, data,
    /// positive sizes, row bytes a whole number of pixels covering a row).
    SvInSession(SvLibrary* library, const SvImageDescriptor& image);
    /// A sub-session of parent over patch (checked by the caller to lie inside the parent's
    /// image). Its pixels and status arrays use full-image coordinates. Throws SvExCancel
    /// when the application's progress function asks to stop at the final report.
    SvInSession(SvInSession& parent, const SvStatusRecord& patch, bool separate);
    /// Ends the open sub-sessions first.
    virtual ~SvInSession();
    SvInSession(const SvInSession&) = delete;
    SvInSession& operator=(const SvInSession&) = delete;

    SvLibrary* library() const { return library_; }
    SvInSession* parent() const { return parent_; }
    const std::vector<SvInSession*>& subSessions() const { return subSessions_; }
    /// Whose analysis this session reads: its parent's for a sub-session that shares its
    /// parent's analysis, else its own (the state's analysisOwner decides).
    SvInSession& analysisSession() { return sharesAnalysis() ? *parent_ : *this; }
    bool sharesAnalysis() const { return &state_->analysisOwner() != state_.get(); }
    const std::optional<sorvane::StatusDomain>& patchDomain() const { return patch_; }

    sorvane::ClassificationState& state() { return *state_; }
    sorvane::Variables& variables() { return *variables_; }
    const blitz::Array<sorvane::Rgba8::Pixel, 2>& pixels() const { return pixels_; }

    /// True when a status image of this size can hold this session's status array: it
    /// covers the session (for a sub-session, the Patch rectangle).
    bool statusImageFits(const SvImage& image) const;

    /// The image an operation of this session edits for the client status image: the
    /// image itself for a session, the sub-session's local copy (masked Patch) or view
    /// (unmasked) for a sub-session, made on first use. The record owns nothing.
    SvImage localStatusImage(const SvImage& image);

    /// The status array an operation edits for the client status image, in full-image
    /// coordinates. A sub-session writes two diagnostic lines (core/Diagnostics.h: standard
    /// error unless a sink is installed).
    blitz::Array<std::uint8_t, 2> reindexStatus(const SvImage& image);

    /// Publishes the pending dirty box as `dirtyX`, `dirtyY`, `dirtyWidth` and `dirtyHeight` and
    /// clears it.
    void resetDirtyRect();

    /// Shares the parent's analysis results when this sub-session does not run its own
    /// analysis and the parent is segmented: the feature image, segment labels (while
    /// "imageTol" is above 1), group labels, edge image, edge view and edge widths become
    /// views of the parent's over the Patch box in full-image coordinates (the edge image
    /// over the box grown by 2), and the parameters, counts, levels and edge scale copies;
    /// the registry and `edgeTolerance`, `edgeWidth`, `contrastAndTexture`, `variables` and
    /// `variableCount` show the parent's parameter values again.
    /// Views keep the parent's blocks alive; a parent array rebuilt in place is seen at
    /// once, a reallocated one after the next share. The analysis driver calls it for
    /// every sub-session after each analysis of the parent. Engine thread.
    void refreshSharedAnalysis();

    /// Replaces the published outlines (`outlines`, `outlineCount`), taking ownership of the array.
    void replaceOutlines(SvOutline* outlines, int count);

private:
    /// A masked Patch's copy of the client's status bytes (owned) or an unmasked Patch's
    /// view of them.
    struct LocalImage {
        SvImage source;   ///< the client image's record when the entry was made
        SvImage record;
        std::unique_ptr<std::uint8_t[]> buffer;
    };

    void shareParentAnalysis();
    void finishVariables(int width, int height);
    void mirrorParentVariables();
    void publishPatchOutline();
    void registerLast();

    SvLibrary* library_;
    SvInSession* parent_;
    blitz::Array<sorvane::Rgba8::Pixel, 2> pixels_;
    std::unique_ptr<SvInProgress> progress_;   // construction only
    sorvane::ProgressRange rootRange_;
    std::unique_ptr<sorvane::ClassificationState> state_;
    std::unique_ptr<sorvane::Variables> variables_;
    std::vector<SvInSession*> subSessions_;   // not owned; in the order they were begun
    std::optional<sorvane::StatusDomain> patch_;
    std::int32_t patchRowBytes_ = 0;
    std::map<std::uintptr_t, LocalImage> localImages_;   // keyed by the client buffer's address
    std::vector<std::unique_ptr<std::uint8_t[]>> retiredBuffers_;
};

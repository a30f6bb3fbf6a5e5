#pragma once

#include "engine/EngineTypes.h"
#include "engine/SorvaneCommand.h"
#include "model/StatusChange.h"
#include "model/ImageRectF.h"
#include "model/SvCmdSelect.h"

#include <QImage>
#include <QList>
#include <QPointer>

#include <atomic>
#include <vector>

class KwRegion;

/// Generates the cut-out into the working image: for the whole image, a test-render
/// rectangle or a Patch preview. prepare copies what the engine reads: the forced edges'
/// points, every Patch's mask and blend record; Patches whose last preview is still valid
/// are marked (bit 64) in the status image. The working copy's new pixmap is converted on
/// the engine thread after the run and taken over by hasFinished.
class SvCmdGenerateMask : public SorvaneCommand {
public:
    /// The whole image (rectangle null) or an image rectangle.
    explicit SvCmdGenerateMask(KwModel* model, const ImageRectF* rectangle = nullptr);
    /// A Patch preview.
    SvCmdGenerateMask(KwModel* model, KwRegion* patch);

    /// Refused without a segmentation (or a pending analysis of the image), without Keep or
    /// Delete in the status, without a main session, or for a Patch that went.
    bool prepare() override;
    void execute() override;
    void hasFinished() override;
    bool refreshesUndoCounts() const override { return true; }

    /// SorvaneThread::changeCount after the last whole-image cut-out that succeeded; -1 while
    /// a cut-out runs and before the first.
    static int lastCutoutChangeCount() { return lastCutoutChangeCount_.load(); }
    static void resetLastCutoutChangeCount() { lastCutoutChangeCount_.store(-1); }

    /// What the engine is handed (tests read it after prepare).
    const std::vector<SvForcedEdgeLine>& forcedEdgeLines() const { return edgeLines_; }
    const std::vector<SvPatchBlend>& patchBlends() const { return patchBlends_; }
    bool hasRectangle() const { return rect_.width != 0 || rect_.height != 0; }
    const SvRect& rectangle() const { return rect_; }

private:
    void collectForcedEdges();
    void collectPatchBlends();
    void recordPreview(KwRegion& patch);

    QPointer<KwRegion> patch_;
    bool isPatchPreview_ = false;
    bool wholeImage_ = false;
    float autoBlendWidth_;
    float blendRatio_;
    SvRect rect_{};

    // Copied in prepare; all execute reads.
    SvSession* session_ = nullptr;
    SvImage* image_ = nullptr;
    SvImageDescriptor destination_{};
    SvImageDescriptor source_{};
    std::vector<std::vector<float>> edgePoints_;
    std::vector<SvForcedEdgeLine> edgeLines_;
    QList<CopiedMask> patchMasks_;
    std::vector<SvPatchBlend> patchBlends_;
    StatusChange changed_; // written by execute
    // The working copy's pixels its pixmap is made from (prepare), and their conversion for
    // the pixmap after the run (execute), adopted by hasFinished.
    QImage pixmapPixels_;
    QImage converted_;

    static std::atomic<int> lastCutoutChangeCount_;
};

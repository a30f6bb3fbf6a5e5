#include "model/SvCmdGenerateMask.h"

#include "engine/SorvaneFacade.h"
#include "engine/SorvaneThread.h"
#include "model/BlendingStuff.h"
#include "model/ForcedEdge.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/KwStatusArray.h"
#include "model/SegmentationStuff.h"
#include "model/TsSourceImage.h"

#include <QCoreApplication>

#include <cmath>
#include <utility>

std::atomic<int> SvCmdGenerateMask::lastCutoutChangeCount_{-1};

namespace {

void colourBytes(const KwColor* colour, std::uint8_t (&bgr)[3])
{
    const QColor c = colour ? colour->color() : QColor(Qt::black);
    bgr[0] = std::uint8_t(c.blue());
    bgr[1] = std::uint8_t(c.green());
    bgr[2] = std::uint8_t(c.red());
}

// One Patch's record as the engine reads it; fields the table leaves out stay zero.
SvPatchBlend patchBlend(const SvStatusRecord& mask, bool previewed, const BlendingStuff& b)
{
    SvPatchBlend blend{};
    blend.mask = mask;
    blend.isPreviewed = previewed ? 1 : 0;
    blend.foregroundOverrideCount = b.fgChecked_ ? 1 : 0;
    blend.backgroundOverrideCount = b.bgChecked_ ? 1 : 0;
    colourBytes(b.fgOverride_.get(), blend.foregroundOverride);
    colourBytes(b.bgOverride_.get(), blend.backgroundOverride);
    const bool own = b.isChoices_ || b.isMembrane_;
    blend.blendRatio = own ? 0.0f : b.blendRatioF_;
    blend.blendType = b.isMembrane_ ? 3 : b.isChoices_ ? 1 : 0;
    if (blend.blendType == 1) {
        blend.firstFraction = b.choices1F_;
        blend.secondFraction = b.choices2F_;
    } else if (blend.blendType == 3) {
        blend.firstFraction = b.membrane1F_;
    }
    return blend;
}

} // namespace

SvCmdGenerateMask::SvCmdGenerateMask(KwModel* model, const ImageRectF* rectangle)
    : SorvaneCommand(model, QCoreApplication::translate("SvCmdGenerateMask", "Creating Cut-out...")),
      wholeImage_(rectangle == nullptr), autoBlendWidth_(model->blending()->autoBlueWidthF_),
      blendRatio_(model->blending()->blendRatioF_)
{
    if (rectangle) {
        // The engine takes status pixels: the image rectangle goes to the workspace first.
        const ImageRectF w = model->imageToWorkspaceRect(*rectangle);
        rect_ = {int(std::lround(w.x)), int(std::lround(w.y)), int(std::lround(w.width)),
                 int(std::lround(w.height))};
    }
}

SvCmdGenerateMask::SvCmdGenerateMask(KwModel* model, KwRegion* patch)
    : SorvaneCommand(model, QCoreApplication::translate("SvCmdGenerateMask", "Creating Cut-out...")), patch_(patch),
      isPatchPreview_(true), autoBlendWidth_(model->blending()->autoBlueWidthF_),
      blendRatio_(model->blending()->blendRatioF_)
{
}

bool SvCmdGenerateMask::prepare()
{
    SegmentationStuff* image = model()->segmentation();
    constexpr std::uint8_t kDecided = SvPixelStatus::Keep | SvPixelStatus::Delete;
    if (!(image->hasSegmentation() || image->pendingAnalysis() != nullptr) ||
        !(model()->statusesPresent() & kDecided))
        return false;
    session_ = image->session();
    if (!session_ || (isPatchPreview_ && !patch_))
        return false;
    if (isPatchPreview_) {
        const SvStatusRecord* mask = patch_->maskRecord();
        if (!mask)
            return false;
        rect_ = {mask->x, mask->y, mask->width, mask->height};
    }
    image_ = model()->statusImage();
    TsSourceImage* working = model()->workingImage();
    if (working)
        destination_ = working->descriptor(); // refreshes the display first
    if (model()->sourceImage())
        source_ = model()->sourceImage()->descriptor();
    collectForcedEdges();
    collectPatchBlends();
    for (KwRegion* region : model()->regions())
        model()->statusArray()->markPreviewedPatch(region->paintShape(), region->pixelState(),
                                                   region->blending().toVariant());
    // A paint during the run must not make the pixmap from the pixels the engine writes; its
    // conversion of the new pixels is made on the engine thread, not by the first paint.
    if (working)
        pixmapPixels_ = working->beginEngineRun();
    return true;
}

void SvCmdGenerateMask::collectForcedEdges()
{
    for (ForcedEdge* edge : model()->forcedEdges()) {
        edgePoints_.push_back(edge->workspacePoints());
        edgeLines_.push_back({nullptr, std::uint32_t(edgePoints_.back().size() / 2), edge->widthF()});
    }
    // The point vectors are complete: their buffers stay where they are from here on.
    for (std::size_t i = 0; i < edgeLines_.size(); ++i)
        edgeLines_[i].points = edgePoints_[i].data();
}

void SvCmdGenerateMask::collectPatchBlends()
{
    const QList<KwRegion*>& regions = model()->regions();
    patchMasks_.reserve(regions.size());
    for (KwRegion* region : regions) {
        CopiedMask mask;
        mask.take(region->paintShape());
        patchMasks_.append(mask);
        patchBlends_.push_back(patchBlend(mask.record, region == patch_, region->blending()));
    }
    // The list is complete: each record points at its own copy's bytes.
    for (qsizetype i = 0; i < patchMasks_.size(); ++i)
        patchBlends_[std::size_t(i)].mask = statusRecord(patchMasks_[i].image);
}

void SvCmdGenerateMask::execute()
{
    lastCutoutChangeCount_.store(-1);
    result_ = sorvaneFacade().generateMask(hasRectangle() ? &rect_ : nullptr, session_, destination_, source_, image_,
                                           edgeLines_.data(), std::uint32_t(edgeLines_.size()), autoBlendWidth_,
                                           blendRatio_, patchBlends_.data(), std::uint32_t(patchBlends_.size()));
    changed_.add(session_, result_);
    // Whatever the result: the pixels may have been written.
    if (!pixmapPixels_.isNull())
        converted_ = TsSourceImage::convertForPixmap(std::exchange(pixmapPixels_, QImage()));
}

void SvCmdGenerateMask::hasFinished()
{
    // Before anything reads the statuses, also when the library died: prepare's marks are
    // for this run only.
    model()->statusArray()->clearPreviewMarks();
    TsSourceImage* working = model()->workingImage();
    if (working && result_ == SvResult::LibraryDead)
        working->endEngineRun({}); // the check throws: the next paint makes the pixmap
    checkLibraryAlive();
    model()->signalDirtyOutputImageSlot();
    if (working)
        working->endEngineRun(std::exchange(converted_, QImage()));
    if (result_ == SvResult::Ok && wholeImage_)
        if (SorvaneThread* thread = SorvaneThread::instance())
            lastCutoutChangeCount_.store(thread->changeCount());
    if (result_ == SvResult::Ok && isPatchPreview_ && patch_ && model()->statusImage())
        recordPreview(*patch_);
    model()->statusArray()->statusImageUpdated(changed_);
    model()->signalDirtyImageSlot(KeepPatchPreview);
}

// The statuses the preview saw and its blend settings; other Patches' records take this
// Patch's statuses where they overlap.
void SvCmdGenerateMask::recordPreview(KwRegion& patch)
{
    PixelState& state = patch.pixelState();
    state.takeStatuses(model()->statusQImage());
    state.storeBlendSettings(patch.blending().toVariant());
    for (KwRegion* other : model()->regions())
        if (other != &patch)
            state.copyStatusesInto(other->pixelState());
}

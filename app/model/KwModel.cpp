#include "model/KwModel.h"

#include "model/KwRegion.h"
#include "model/KwStatusArray.h"
#include "model/SegmentationStuff.h"
#include "model/TsSourceImage.h"
#include "shell/PersistentOptions.h"

#include <Sorvane.h>

#include <QtDebug>

#include <utility>

namespace {

KwModel* theModel = nullptr; // GUI thread only

// Multiplies the corners, so width and height stay the differences of the scaled corners.
ImageRectF scaledRect(const ImageRectF& rect, double factor)
{
    const double x = rect.x * factor;
    const double y = rect.y * factor;
    return {x, y, (rect.x + rect.width) * factor - x, (rect.y + rect.height) * factor - y};
}

} // namespace

KwModel* KwModel::instance()
{
    if (!theModel)
        new KwModel; // registers itself
    return theModel;
}

KwModel::KwModel()
    : statusArray_(std::make_unique<KwStatusArray>(this)), segmentation_(std::make_unique<SegmentationStuff>())
{
    registerSegmentationStuffMetaType();
    if (!theModel)
        theModel = this;
}

KwModel::~KwModel()
{
    // Patches still listed belong to nobody else once the document goes.
    const QList<KwRegion*> regions = std::exchange(regions_, {});
    qDeleteAll(regions);
    segmentation_.reset();
    if (theModel == this)
        theModel = nullptr;
}

void KwModel::setImages(TsSourceImage* source, TsSourceImage* working)
{
    source_ = source;
    working_ = working;
}

void KwModel::setResolutionDivisor(int divisor)
{
    divisor_ = divisor;
}

QImage KwModel::workspaceImage()
{
    if (!source_)
        return {};
    if (source_->workspaceImage().isNull() && !source_->makeWorkspaceImage(divisor_))
        return {};
    return source_->workspaceImage();
}

bool KwModel::workspaceDescriptor(SvImageDescriptor* descriptor)
{
    const QImage image = workspaceImage();
    const SvImageDescriptor d = imageDescriptor(image);
    if (!d.data || d.pixelType != SvPixelType::Rgba8) {
        qDebug("KwModel: no workspace image for the engine");
        return false;
    }
    *descriptor = d;
    return true;
}

SvImage* KwModel::statusImage() const
{
    return statusArray_->engineImage();
}

void KwModel::setStatusImage(SvImage* image)
{
    statusArray_->setEngineImage(image);
    emit statusImageChanged(image ? &statusArray_->statusImage() : nullptr);
}

const QImage& KwModel::statusQImage() const
{
    return statusArray_->statusImage();
}

bool KwModel::hasRegion(const KwRegion* region) const
{
    return regions_.contains(const_cast<KwRegion*>(region));
}

void KwModel::addRegion(KwRegion* region)
{
    if (region && !hasRegion(region))
        regions_.append(region);
}

void KwModel::deleteRegion(KwRegion* region)
{
    if (!hasRegion(region))
        return;
    regions_.removeOne(region);
    const ImageRectF bounds = region->bounds();
    if (bounds.width > 0 && bounds.height > 0)
        emit rectDirty(bounds, DirtyGrow4_5, KeepPatchPreview);
    region->endSession(region); // deletes the region once its sub-session has ended
}

void KwModel::applySessionSettings(const SessionSettings& settings, KwSession::SettingsPreservation preservation)
{
    sessionSettings_ = settings;
    sessionPreservation_ = preservation;
    const PersistentOptions* options = PersistentOptions::instance();
    const bool restoreFromLastSession = options && options->persistOptions;
    segmentation_->options().beginSession(EDOs::sensitivityOf(settings.tolerance), settings.edgeWidth,
                                          settings.contrast, settings.texture,
                                          !restoreFromLastSession && preservation == KwSession::ResetSettings);
    emit sessionHasBegun();
}

ImageRectF KwModel::imageToWorkspaceRect(const ImageRectF& rect) const
{
    return scaledRect(rect, 1.0 / divisor_);
}

ImageRectF KwModel::workspaceToImageRect(const ImageRectF& rect) const
{
    return scaledRect(rect, divisor_);
}

void KwModel::signalDirtyImageSlot(PatchPreviewWanted wanted)
{
    if (!source_)
        return;
    const QImage& display = source_->displayImage();
    emit rectDirty({0.0, 0.0, double(display.width()), double(display.height())}, DirtyExact, wanted);
}

void KwModel::signalDirtyImageSlot()
{
    signalDirtyImageSlot(KeepPatchPreview);
}

void KwModel::dirtyRectSlot(ImageRectF rect)
{
    emit rectDirty(rect, DirtyExact, KeepPatchPreview);
}

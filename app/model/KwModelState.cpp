// The document model's project state: KwModel::saveState and KwModel::restoreState.

#include "model/KwModel.h"

#include "model/ArrowTarget.h"
#include "model/ForcedEdge.h"
#include "model/KwRegion.h"
#include "model/KwStatusArray.h"
#include "model/ProjectSnapshot.h"
#include "model/ProjectState.h"
#include "model/SegmentationStuff.h"
#include "model/Shape.h"
#include "model/TsSourceImage.h"
#include "model/BlendingStuff.h"
#include "support/Logger.h"
#include "support/RunMode.h"

#include <cstring>
#include <memory>

namespace {

constexpr auto kBlendWrapperKey = "bos_";

// Status bytes under an identity grey table, so the PNG inside the file is a grey image of
// exactly these bytes.
QImage statusForProject(const QImage& overlay, const QSize& workspace)
{
    QImage status = overlay.isNull() ? QImage(workspace, QImage::Format_Indexed8) : statusBytesOf(overlay);
    if (status.isNull())
        return {};
    if (overlay.isNull())
        status.fill(0);
    QList<QRgb> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[i] = qRgb(i, i, i);
    status.setColorTable(grey);
    return status;
}

} // namespace

QVariantMap KwModel::saveState()
{
    ProjectSnapshot asked = projectSnapshot();
    asked.state = saveState(asked);
    QVariantMap whole;
    return asked.wholeState(&whole) ? whole : QVariantMap();
}

ProjectSnapshot KwModel::projectSnapshot()
{
    QVariantList targets;
    for (ArrowTarget* target : arrowTargets()) {
        const QVariantMap map = target->toVariant();
        if (map.contains("type"))
            targets.append(map);
    }
    ProjectSnapshot snapshot;
    snapshot.source = source_;
    snapshot.working = working_;
    snapshot.settled.insert("imageSmeg_", segmentation_->toVariant());
    snapshot.settled.insert("imageBlendage_", QVariantMap{{kBlendWrapperKey, blending_->toVariant()}});
    snapshot.settled.insert("resolution_", divisor_);
    snapshot.settled.insert("arrowTargetList", targets);
    snapshot.workspaceSize = workspaceImage().size();
    return snapshot;
}

QVariantMap KwModel::saveState(const ProjectSnapshot& asked) const
{
    QVariantMap map = asked.settled;
    map.insert("segImg_", asked.source ? asked.source->toVariantWithoutBufferPng() : QVariantMap());
    map.insert("blendImg_", asked.working ? asked.working->toVariantWithoutBufferPng() : QVariantMap());
    map.insert("statusArray_", statusForProject(statusArray_->overlayImage(), asked.workspaceSize));
    return map;
}

int KwModel::restoreState(const QVariantMap& map)
{
    return restoreState(prepareProjectState(map, runmode::current()));
}

int KwModel::restoreState(ProjectState state)
{
    const int old = divisor_;
    if (state.divisor == 1 || state.divisor == 2 || state.divisor == 4 || state.divisor == 8)
        divisor_ = state.divisor;
    if (divisor_ != old)
        emit resolutionChanged(old, divisor_);
    const bool ownImages = runmode::current() == runmode::Interactive;
    if (ownImages) {
        if (source_)
            closeImage(); // the images of an open document go with its session
        adoptImages(std::move(state.source), std::move(state.working));
    }
    statusArray_->setPendingStatus(state.status);
    const SegmentationStuff imageScope(state.map.value("imageSmeg_").toMap(), nullptr);
    segmentation_->options().copyValues(imageScope.options());
    segmentation_->setChecked(imageScope.isChecked());
    *blending_ = BlendingStuff(state.map.value("imageBlendage_").toMap().value(kBlendWrapperKey).toMap());
    const int unrestored = restoreTargets(state.map.value("arrowTargetList").toList());
    if (!setImage(nullptr, 0, nullptr))
        appLog() << "KwModel::restoreState: the restored images do not open"; // and are let go
    return unrestored;
}

// Shapes are bounded to the image before anything reads their geometry: coordinates far
// outside it overflowed the integer rectangles of rendering and repainting. A Patch whose
// sub-session could never begin (a mask over no pixel: an open polygon, a rectangle smaller
// than a pixel) is counted here rather than deleted unseen once its sub-session fails.
int KwModel::restoreTargets(const QVariantList& targets)
{
    const ImageRectF image = source_ ? ImageRectF(QRectF(source_->displayImage().rect())) : ImageRectF(0, 0, -1, -1);
    int unrestored = 0;
    for (const QVariant& stored : targets) {
        std::unique_ptr<ArrowTarget> target(ArrowTarget::fromVariantMap(this, stored));
        Shape* shape = target ? target->shape() : nullptr;
        KwRegion* region = target ? target->asRegion() : nullptr;
        if (!shape || !image.hasArea() || !shape->boundRestored(image, divisor_)
            || (region && !region->coversWorkspacePixel())) {
            appLog() << "KwModel::restoreState: could not restore a target of type " << logEscaped(stored.toMap().value("type").toString());
            ++unrestored;
        } else if (region) {
            target.release();
            addRegion(region);
        } else if (ForcedEdge* edge = target->asForcedEdge()) {
            target.release();
            addForcedEdge(edge);
        }
    }
    return unrestored;
}

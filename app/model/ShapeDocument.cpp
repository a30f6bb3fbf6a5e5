#include "model/ShapeDocument.h"

#include "model/KwModel.h"
#include "model/TsSourceImage.h"

namespace shapedoc {

int divisor()
{
    return KwModel::instance()->resolutionDivisor();
}

ImageRectF toWorkspace(const ImageRectF& image)
{
    return KwModel::instance()->imageToWorkspaceRect(image);
}

ImageRectF toImage(const ImageRectF& workspace)
{
    return KwModel::instance()->workspaceToImageRect(workspace);
}

QImage workspaceImage()
{
    return KwModel::instance()->workspaceImage();
}

// A project restored over a host run's image changes the divisor while the image still has
// the workspace image of the old one, which the old session reads until it has ended; shapes
// are measured against the workspace the new session opens with.
QRect workspaceRect()
{
    KwModel* model = KwModel::instance();
    if (model->workspaceImage().isNull())
        return {};
    const QSize display = model->sourceImage()->displayImage().size();
    const int d = model->resolutionDivisor();
    return {0, 0, (display.width() + d - 1) / d, (display.height() + d - 1) / d};
}

ImageRectF displayRect()
{
    TsSourceImage* source = KwModel::instance()->sourceImage();
    if (!source)
        return {};
    source->refreshDisplay();
    return QRectF(source->displayImage().rect());
}

void rectDirty(const ImageRectF& r, int hint, int previewWanted)
{
    emit KwModel::instance()->rectDirty(r, DirtyHint(hint), PatchPreviewWanted(previewWanted));
}

} // namespace shapedoc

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

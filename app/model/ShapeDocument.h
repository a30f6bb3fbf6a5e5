#pragma once

#include "model/ImageRectF.h"

#include <QImage>

/// What shapes read of the document (KwModel::instance()) and how they ask for repaints.
/// GUI thread.
namespace shapedoc {

/// The workspace resolution divisor (1, 2, 4 or 8).
int divisor();
/// Image to workspace coordinates and back.
ImageRectF toWorkspace(const ImageRectF& image);
ImageRectF toImage(const ImageRectF& workspace);

/// The source image's workspace image, built first when missing; null without an image or
/// when it can not be built.
QImage workspaceImage();

/// (0, 0, w, h) of the workspace at the current divisor: the display size divided, rounded
/// up, which is the workspace image's size once it is built at that divisor. Empty when
/// there is no workspace image.
QRect workspaceRect();

/// (0, 0, W, H) of the source image's display image, brought up to date first; an empty
/// rectangle without an image.
ImageRectF displayRect();

/// KwModel::rectDirty: the image rectangle to repaint, the DirtyHint and PatchPreviewWanted.
void rectDirty(const ImageRectF& r, int hint, int previewWanted);

} // namespace shapedoc

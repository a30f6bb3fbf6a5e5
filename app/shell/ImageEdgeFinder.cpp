/*
 * Hosts an EdgeDetectionOptions panel in a sub-window and passes on its answer about showing
 * edges.
 */
#include "shell/ImageEdgeFinder.h"

#include "shell/EdgeDetectionOptions.h"

ImageEdgeFinder::ImageEdgeFinder(QWidget* parent, QMenu* menu, const QString& shortcutText)
    : KwSubWindow(parent, QStringLiteral("Edge Finding"), edgeFindingTitle(), menu, shortcutText),
      panel_(new EdgeDetectionOptions(true))
{
    setWidget(panel_);
    // A disabled parent disables its child widgets, so this one call covers the controls inside.
    panel_->setEnabled(false);
}

ImageEdgeFinder::~ImageEdgeFinder() = default;

QString ImageEdgeFinder::edgeFindingTitle()
{
    return tr("Edge Finding");
}

bool ImageEdgeFinder::showEdgesAllowed() const
{
    return panel_->showEdgesAllowed();
}
